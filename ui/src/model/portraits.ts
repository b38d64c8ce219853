// Every packaged unit portrait, keyed "./assets/shop/<faction id>/<unit key>.png".
const packaged = import.meta.glob<string>('../assets/shop/*/*.png', { eager: true, import: 'default' });

export const UnitPortraits: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(packaged).map(([path, url]) => [path.replace(/^\.\.\//, './'), url]),
);

export function portraitKey(factionId: string, unitKey: string): string {
  return `./assets/shop/${factionId}/${unitKey}.png`;
}

export function unitPortrait(factionId: string, unitKey: string): string {
  return UnitPortraits[portraitKey(factionId, unitKey)] ?? '';
}
