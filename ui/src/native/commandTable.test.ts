import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { NativeCommandTable } from './commands';

// KORVA_BRIDGE names the program to ask; else the default build's, which the test command builds before these suites.
const bridge = process.env.KORVA_BRIDGE || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build/korva-bridge');
const built = existsSync(bridge);
if (!built) console.warn(`${bridge} is not built: the native command map is not compared with the bridge's table`);

describe('the native command map', () => {
  it.skipIf(!built)('names the commands, argument keys and threads of the bridge’s own table', () => {
    const printed = JSON.parse(execFileSync(bridge, ['--commands'], { encoding: 'utf8' })) as { name: string }[];
    const bridgeTable = Object.fromEntries(printed.map(({ name, ...rest }) => [name, rest]));
    expect(bridgeTable).toEqual(NativeCommandTable);
  });
});
