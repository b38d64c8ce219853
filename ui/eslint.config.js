import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The interface's folders, lowest first: a folder imports only the ones below it.
const upward = (folders, message) => ({ regex: `^(\\.\\./)+(${folders.join('|')})(/|$)`, message });
const leafRule = upward(
  ['components', 'screens', 'shell'],
  'api/, model/ and native/ are leaves: they import no components, screens or shell.',
);
const componentRule = upward(['screens', 'shell'], 'components/ import only api/, model/ and native/.');
const shellRule = {
  regex: '(^|/)shell(/|$)',
  message: 'Screens never import shell/: move what they need to model/ or components/, or take it as a prop.',
};
// From screens/<Name>/, a path that climbs one folder and descends into another is a sibling screen.
const siblingRule = {
  regex: '^\\.\\./(?!\\.\\.(/|$))[^/]+|^(\\.\\./)+screens/',
  message: 'Screens never import other screens: shared pieces go to components/ or model/.',
};

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  // Tests may reach across folders: a screen's test drives it through the shell's real flows.
  {
    files: ['src/{api,model,native}/**'],
    ignores: ['**/*.test.*'],
    rules: { 'no-restricted-imports': ['error', { patterns: [leafRule] }] },
  },
  { files: ['src/components/**'], ignores: ['**/*.test.*'], rules: { 'no-restricted-imports': ['error', { patterns: [componentRule] }] } },
  {
    files: ['src/screens/**'],
    ignores: ['**/*.test.*'],
    rules: { 'no-restricted-imports': ['error', { patterns: [shellRule, siblingRule] }] },
  },
);
