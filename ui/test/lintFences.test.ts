import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

// The lint's folder fences and circle check, run on small in-memory files placed where the fault would be.
const ui = new ESLint({ cwd: `${import.meta.dirname}/..` });
const contracts = new ESLint({ cwd: `${import.meta.dirname}/../../contracts` });

async function rulesBroken(linter: ESLint, filePath: string, code: string): Promise<string[]> {
  const [result] = await linter.lintText(code, { filePath });
  return [...new Set(result!.messages.map((message) => message.ruleId ?? message.message))].sort();
}

describe('interface lint', () => {
  it.each([
    [
      'a screen reaching the shell through ./../',
      'src/screens/Friends/Probe.tsx',
      "export { logOut } from './../../shell/session';",
      ['import-x/no-restricted-paths'],
    ],
    [
      'a screen reaching another screen through ./../',
      'src/screens/Friends/Probe.tsx',
      "export { ComposerLimit } from './../Chat/ChatScreen';",
      ['import-x/no-restricted-paths'],
    ],
    [
      'a screen loading the shell lazily',
      'src/screens/Friends/Probe.tsx',
      "export const load = () => import('../../shell/views');",
      ['import-x/no-restricted-paths', 'no-restricted-syntax'],
    ],
    [
      'a lazy import outside the view table',
      'src/shell/Probe.ts',
      "export const load = () => import('./socialFlows');",
      ['no-restricted-syntax'],
    ],
    [
      'a leaf reaching up through ./',
      'src/model/probe.ts',
      "export { useShown } from './../components/hooks';",
      ['import-x/no-restricted-paths'],
    ],
    [
      'a circle of type-only imports',
      'src/shell/queries.ts',
      "import type { Shell } from './types';\nexport type Probe = Shell;",
      ['import-x/no-cycle'],
    ],
    [
      'a screen importing the service client',
      'src/screens/Friends/Probe.tsx',
      "export { listFriends } from '../../api/friends';",
      ['import-x/no-restricted-paths'],
    ],
    [
      'a timer kept by a screen',
      'src/screens/Chat/Probe.ts',
      'export const later = (run: () => void) => setTimeout(run, 5);',
      ['no-restricted-globals'],
    ],
    [
      'a screen on model/ and components/',
      'src/screens/Friends/Probe.tsx',
      "export { groupFriendships } from '../../model/social';\nexport { useShown } from '../../components/hooks';",
      [],
    ],
    ['a test reaching across folders', 'src/screens/Friends/Probe.test.tsx', "export { logOut } from '../../shell/session';", []],
  ])(
    '%s',
    async (_name, filePath, code, rules) => {
      expect(await rulesBroken(ui, filePath, code)).toEqual(rules);
    },
    60_000,
  );
});

describe('contracts lint', () => {
  it('reports a circle between the entry point and a module it re-exports', async () => {
    const code = 'import type { Id } from "./index.js";\nexport type Probe = Id;\nexport const MAP_IDS = [] as const;';
    expect(await rulesBroken(contracts, 'src/constants.ts', code)).toEqual(['import-x/no-cycle']);
  }, 60_000);
});
