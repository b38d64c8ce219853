// The fixed lists both the schemas and the entry point name; a leaf, so neither imports the other.
export const RANKED_QUEUE_IDS = ["ranked_1v1_solo", "ranked_3v3_solo", "ranked_3v3_team"] as const;
export const SINGLE_PLAYER_MODES = ["campaign", "tutorial", "assault", "holdout"] as const;
export const MAP_IDS = ["forest-basin", "ranked-korva", "stone-crossing"] as const;
/** The longest chat message, counted in UTF-16 units as the composer counts them. */
export const MAX_MESSAGE_LENGTH = 2000;
