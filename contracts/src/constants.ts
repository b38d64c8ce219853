// The fixed lists both the schemas and the entry point name; a leaf, so neither imports the other.
export const RANKED_QUEUE_IDS = ["ranked_1v1_solo", "ranked_3v3_solo", "ranked_3v3_team"] as const;
export const SINGLE_PLAYER_MODES = ["campaign", "tutorial", "assault", "holdout"] as const;
export const MAP_IDS = ["forest-basin", "ranked-korva", "stone-crossing"] as const;
/** The longest chat message, counted in UTF-16 units as the composer counts them. */
export const MAX_MESSAGE_LENGTH = 2000;
/** The most threads one page of GET /chat/threads carries, and what it carries when no limit is asked. */
export const CHAT_THREADS_PAGE = 30;
/** How much of the newest message a thread's preview carries, in characters; longer ones end in "…". */
export const CHAT_PREVIEW_LENGTH = 140;
