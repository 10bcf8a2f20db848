import { cp } from "node:fs/promises";
import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";

const root = import.meta.dirname;
const pages = ["index", "settings", "dialog"] as const;

// The shell serves every page from the root of its origin, so the HTML files leave
// the pages/ folder in the output.
function pagesAtRoot(): Plugin {
  return {
    name: "murmel:pages-at-root",
    enforce: "post",
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        const page = /^pages\/([^/]+\.html)$/.exec(file.fileName);
        if (page?.[1]) file.fileName = page[1];
      }
    },
  };
}

// Lets the dev server answer the shell's routes as well.
function pageRoutes(): Plugin {
  const routes: Record<string, string> = {
    "/": "/pages/index.html",
    "/index.html": "/pages/index.html",
    "/settings": "/pages/settings.html",
    "/settings.html": "/pages/settings.html",
    "/dialog": "/pages/dialog.html",
    "/dialog.html": "/pages/dialog.html",
  };
  return {
    name: "murmel:page-routes",
    configureServer(server) {
      server.middlewares.use((req, _res, next) => {
        const path = req.url?.split("?")[0] ?? "";
        const target = routes[path];
        if (target) req.url = target;
        next();
      });
    },
  };
}

// The loops are served as they are, at /sounds/<id>.m4a (the dev server finds them in the root).
function bundledSounds(): Plugin {
  let outDir = "";
  return {
    name: "murmel:sounds",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    async writeBundle() {
      const sounds = resolve(root, "sounds");
      await cp(sounds, resolve(outDir, "sounds"), {
        recursive: true,
        filter: (source) => source === sounds || source.endsWith(".m4a"),
      });
    },
  };
}

const junitDir = process.env.JUNIT_OUTPUT_DIR;

export default defineConfig({
  root,
  base: "/",
  appType: "mpa",
  plugins: [react(), tailwindcss(), pagesAtRoot(), pageRoutes(), bundledSounds()],
  build: {
    outDir: process.env.MURMEL_UI_OUT_DIR || resolve(root, "dist"),
    emptyOutDir: true,
    assetsDir: "assets",
    rollupOptions: {
      input: Object.fromEntries(pages.map((page) => [page, resolve(root, `pages/${page}.html`)])),
    },
  },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    setupFiles: ["test/setup.ts"],
    // Limits that only catch a test that never ends; every wait inside ends on a state.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    restoreMocks: true,
    reporters: junitDir
      ? ["default", ["junit", { outputFile: resolve(junitDir, "vitest.xml") }]]
      : ["default"],
  },
});
