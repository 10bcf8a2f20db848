import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Each feature folder is reached from outside through its index.ts only. Features may use one
// another that way; pages/ alone assembles them into windows; the shared folders below them
// (components/, bridge/, i18n/) use no feature at all. test/ and e2e/ build fakes from the
// insides and are left out.
const FEATURES = [
  "analytics",
  "appSettings",
  "history",
  "player",
  "settings",
  "shortcuts",
  "timer",
];
const SHARED = ["components", "bridge", "i18n"];

const relativeTo = (folders) => `^(\\.\\./)+(${folders.join("|")})`;

// Static imports and import() alike.
function restrictImports(patterns) {
  return {
    "no-restricted-imports": ["error", { patterns }],
    "no-restricted-syntax": [
      "error",
      ...patterns.map(({ regex, message }) => ({
        selector: `ImportExpression > Literal[value=/${regex.replaceAll("/", "\\/")}/]`,
        message,
      })),
    ],
  };
}

function intoFeatures(features, { except = [] } = {}) {
  const allowed = except.map((path) => `(?!${path}$)`).join("");
  return {
    regex: `${relativeTo(features)}/${allowed}`,
    message:
      "Import another feature through its index.ts (the folder itself), not a file inside it.",
  };
}

const intoPages = {
  regex: `${relativeTo(["pages"])}(/|$)`,
  message: "Only pages/ assembles features into a window; nothing imports a page.",
};

function featureBoundaries() {
  const featureZones = FEATURES.map((feature) => ({
    files: [`${feature}/**`],
    rules: restrictImports([
      intoFeatures(FEATURES.filter((other) => other !== feature)),
      intoPages,
    ]),
  }));
  return [
    ...featureZones,
    {
      files: ["pages/**"],
      // The main page starts the player before the window's own module arrives; through the
      // player's index.ts it would load every module of the player with it.
      rules: restrictImports([intoFeatures(FEATURES, { except: ["launchPlayer"] })]),
    },
    {
      files: SHARED.map((folder) => `${folder}/**`),
      rules: restrictImports([
        {
          regex: `${relativeTo([...FEATURES, "pages"])}(/|$)`,
          message: "Shared code below the features must not import feature or page code.",
        },
      ]),
    },
  ];
}

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "test-results/", "playwright-report/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat["recommended-latest"],
  {
    languageOptions: {
      ecmaVersion: 2023,
      globals: { ...globals.browser },
    },
  },
  ...featureBoundaries(),
  {
    files: ["*.config.{js,ts}", "e2e/**"],
    languageOptions: { globals: { ...globals.node } },
  },
);
