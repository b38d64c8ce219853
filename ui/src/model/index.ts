export * from './records';
export * from './factions';
export * from './progression';
export * from './singlePlayer';
export * from './play';
export { UnitPortraits, portraitKey, unitPortrait } from './portraits';
