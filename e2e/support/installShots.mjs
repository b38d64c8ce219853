// The Command Center and the sidebar mid-download. The browser preview has no native side, so a
// stand-in for the window's host bridge is injected before the page loads: its install never answers,
// and progress reaches the page the way the window delivers it (one "korva:host-event" on window).
import { join } from 'node:path';
import { signInSeeded } from './playShots.mjs';

function standInHost() {
  const on = (name, listener) => {
    const heard = (event) => {
      if (event.detail && event.detail.name === name) listener(event.detail.value);
    };
    window.addEventListener('korva:host-event', heard);
    return () => window.removeEventListener('korva:host-event', heard);
  };
  // The install answers only when paused, as the installer does; verification finds some damage.
  let stopInstall = () => undefined;
  // The shots end a running install with a failure of their choosing.
  window.__failInstall = (failure) => stopInstall(Object.freeze(failure));
  // The window's keyring, for the page's session: in memory, as long as the page.
  let kept = null;
  const invoke = (name, args) => {
    if (name === 'session:keyring') {
      if (args?.op === 'read') return Promise.resolve({ token: kept });
      kept = args?.op === 'write' ? args.token : null;
      return Promise.resolve(null);
    }
    if (name === 'launcher_log_path') return Promise.resolve('/home/player/.local/share/com.korva.launcher/logs/korva-launcher.log');
    if (name === 'install_game_update') return new Promise((_, reject) => (stopInstall = reject));
    if (name === 'downloads:set_limit') return Promise.resolve({ bytesPerSecond: args?.bytesPerSecond ?? 0 });
    if (name === 'downloads:pause') {
      stopInstall(Object.freeze({ code: 'paused', text: 'Download paused' }));
      return Promise.resolve(null);
    }
    if (name === 'downloads:verify') {
      return Promise.resolve({
        recorded: true,
        files: 412,
        missing: ['Korva_Data/StreamingAssets/maps/forest-basin.bundle'],
        changed: ['Korva.exe', 'Korva_Data/globalgamemanagers'],
        extra: ['Korva_Data/Mods/banner-pack.pak'],
      });
    }
    return Promise.reject(Object.freeze({ code: 'unknown_command', text: `command ${name} not found` }));
  };
  Object.defineProperty(window, '__KORVA_HOST__', { value: Object.freeze({ kind: 'desktop', platform: 'linux', version: '0.1.14', invoke, on }) });
}

// What the installer announces 22 % into a 1.4 GB download at 12 MB/s.
const midDownload = (gameVersion) => ({
  install: 1,
  gameVersion,
  phase: 'downloading',
  bytesDone: 312_000_000,
  bytesExpected: 1_400_000_000,
  chunk: 0,
  chunkCount: 0,
  entriesExtracted: 0,
  bytesPerSecond: 12_000_000,
  finished: false,
});

export async function captureInstallProgress(harness, viewport, out, size) {
  const { context, page } = await harness.newSession(viewport);
  await context.addInitScript(standInHost);
  await signInSeeded(page, harness.url);
  await page.getByRole('heading', { name: 'Queue, lobby, update, launch.' }).waitFor();
  const gameVersion = (await page.getByRole('region', { name: 'Downloads' }).getByText('Game', { exact: true }).locator('xpath=following-sibling::dd[1]').textContent()) ?? '0.2.0';
  await page.evaluate((value) => {
    window.dispatchEvent(new CustomEvent('korva:host-event', { detail: { name: 'install:progress', value } }));
  }, midDownload(gameVersion));
  const bar = page.getByRole('region', { name: 'Downloads' }).getByRole('progressbar');
  await bar.waitFor();
  // At the window's minimum the panel sits below the fold; the sidebar's thin bar shows either way.
  await bar.scrollIntoViewIfNeeded();
  await page.waitForLoadState('networkidle');
  await page.screenshot({ path: join(out, `command-center-installing-${size}.png`) });

  // Paused: the pending install fails with code paused and the panel offers Resume and Cancel.
  const downloads = page.getByRole('region', { name: 'Downloads' });
  await downloads.getByRole('button', { name: 'Pause' }).click();
  // The installer's last snapshot of a stopped install says it finished.
  await page.evaluate((value) => {
    window.dispatchEvent(new CustomEvent('korva:host-event', { detail: { name: 'install:progress', value } }));
  }, { ...midDownload(gameVersion), finished: true });
  await downloads.getByRole('button', { name: 'Resume' }).waitFor();
  await downloads.getByRole('button', { name: 'Resume' }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(out, `command-center-paused-${size}.png`) });

  // Failed: Resume runs the install again, which ends on a full disk; the panel offers Retry and Cancel.
  await downloads.getByRole('button', { name: 'Resume' }).click();
  await page.evaluate(() => window.__failInstall({ code: 'no_space', text: 'Not enough disk space for Korva 0.2.0: 10 MB needed, 3.1 MB free' }));
  await downloads.getByRole('button', { name: 'Retry' }).waitFor();
  await downloads.getByRole('button', { name: 'Retry' }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(out, `command-center-failed-${size}.png`) });

  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
  const files = page.getByRole('region', { name: 'Game files' });
  await files.getByRole('button', { name: 'Verify game files' }).click();
  await files.getByRole('button', { name: 'Repair' }).waitFor();
  await files.getByRole('button', { name: 'Repair' }).scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(out, `settings-game-files-${size}.png`) });

  // The next download's size and the speed limit, switched on and a rate typed as a player would.
  const limits = page.getByRole('region', { name: 'Downloads' });
  await limits.getByRole('checkbox', { name: 'Limit download speed' }).check();
  const rate = limits.getByRole('spinbutton', { name: 'Download speed limit in MB/s' });
  await rate.fill('2.5');
  await rate.press('Enter');
  await limits.scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(out, `settings-downloads-${size}.png`) });
}
