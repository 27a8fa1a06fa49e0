// Bundles the page: kivo.proto's descriptor set (from protoc) and src/main.js with its npm
// packages into one script beside a copy of index.html.
//
//   node build.mjs [OUTDIR]   # default: dist/
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { build } from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, "..", "..");
const outdir = resolve(process.argv[2] ?? join(here, "dist"));
mkdirSync(outdir, { recursive: true });

const descriptors = join(outdir, "kivo.binpb");
execFileSync("protoc", [
  `--proto_path=${repository}`,
  `--descriptor_set_out=${descriptors}`,
  "KivoAPI/kivo.proto",
]);

await build({
  entryPoints: [join(here, "src", "main.js")],
  bundle: true,
  format: "esm",
  target: "es2020",
  outfile: join(outdir, "kivo-web.js"),
  alias: { "kivo-descriptors": descriptors },
  loader: { ".binpb": "binary" },
  logLevel: "warning",
});
copyFileSync(join(here, "index.html"), join(outdir, "index.html"));
console.log(`kivo web example built in ${outdir}`);
