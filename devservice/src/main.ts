import { startService } from "./app.js";
import { USAGE, parseOptions } from "./options.js";

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (error) {
  console.error(`devservice: ${(error as Error).message}\n${USAGE}`);
  process.exit(2);
}

const service = await startService(options);
console.log(`devservice: Korva stand-in service on ${service.apiUrl} (data in ${options.dataDir})`);
console.log(`devservice: game ${service.release.gameVersion}, launcher ${service.launcherPackage.version}; demo account demo@korva.test`);

const stop = async () => {
  await service.close();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
