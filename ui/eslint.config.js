import { readdirSync } from 'node:fs';
import js from '@eslint/js';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The interface's folders, lowest first: a folder imports only the ones below it. The fences compare the
// files imports resolve to, so however a path is spelled (`./../`, `import()`) it meets the same fence.
const here = import.meta.dirname;
const screens = readdirSync(`${here}/src/screens`, { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const zones = [
  {
    target: ['src/api', 'src/model', 'src/native'],
    from: ['src/components', 'src/screens', 'src/shell'],
    message: 'api/, model/ and native/ are leaves: they import no components, screens or shell.',
  },
  { target: 'src/components', from: ['src/screens', 'src/shell'], message: 'components/ import only api/, model/ and native/.' },
  {
    target: 'src/screens',
    from: ['src/shell', 'src/api'],
    message: 'Screens are views: they import neither shell/ nor api/; the shell hands them data and intents through the view table.',
  },
  ...screens.map((name) => ({
    target: `src/screens/${name}`,
    from: 'src/screens',
    except: [`./${name}`],
    message: 'Screens never import other screens: shared pieces go to components/ or model/.',
  })),
];

// A dynamic import is a lazily loaded script: the view table's screens and the updater binding, nothing else.
const LazyModules = ['src/shell/views.tsx', 'src/shell/deps.ts'];
const noDynamicImport = {
  selector: 'ImportExpression',
  message: 'Only the view table (shell/views.tsx) and the updater binding load modules lazily; import statically.',
};
// Screens keep no timers: the shell's clock runs every poll and delay.
const noTimers = ['setInterval', 'setTimeout'].map((name) => ({
  name,
  message: "Screens keep no timers: the shell's clock (ShellDeps.clock) runs polls and delays.",
}));

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'import-x': importX },
    settings: {
      // TypeScript files are parsed for their imports too; without this the circle check sees no edges in them.
      'import-x/extensions': importX.flatConfigs.typescript.settings['import-x/extensions'],
      'import-x/parsers': importX.flatConfigs.typescript.settings['import-x/parsers'],
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: `${here}/tsconfig.json` })],
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Type-only imports count: a circle of types is still a circle to untangle.
      'import-x/no-cycle': ['error', { includeTypes: true }],
    },
  },
  // Tests may reach across folders: a screen's test drives it through the shell's real flows.
  {
    files: ['src/**'],
    ignores: ['**/*.test.*'],
    rules: { 'import-x/no-restricted-paths': ['error', { basePath: here, zones }] },
  },
  { files: ['src/**'], ignores: ['**/*.test.*', ...LazyModules], rules: { 'no-restricted-syntax': ['error', noDynamicImport] } },
  { files: ['src/screens/**'], ignores: ['**/*.test.*'], rules: { 'no-restricted-globals': ['error', ...noTimers] } },
);
