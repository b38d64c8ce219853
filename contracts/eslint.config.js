import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import importX from "eslint-plugin-import-x";
import tseslint from "typescript-eslint";

// The contracts' modules import one way: the entry point and the schemas both take the fixed lists from a
// leaf, never each other; type-only imports count.
export default tseslint.config({
  files: ["src/**/*.ts"],
  languageOptions: { parser: tseslint.parser },
  plugins: { "import-x": importX },
  settings: {
    // TypeScript files are parsed for their imports too; without this the circle check sees no edges in them.
    "import-x/extensions":
      importX.flatConfigs.typescript.settings["import-x/extensions"],
    "import-x/parsers":
      importX.flatConfigs.typescript.settings["import-x/parsers"],
    "import-x/resolver-next": [
      createTypeScriptImportResolver({
        project: `${import.meta.dirname}/tsconfig.json`,
      }),
    ],
  },
  rules: { "import-x/no-cycle": ["error", { includeTypes: true }] },
});
