// A keyring of the journey's own: a session bus (no service folders, so nothing else starts on demand)
// with gnome-keyring-daemon's Secret Service on it, its default collection unlocked. A window given its
// environment keeps its session there, never in the keyring of whoever runs the suite.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const BusConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`;

// Answers {env, stop}: env carries the bus address (and the daemon's home) for the processes that use it.
export async function startKeyring(dir) {
  mkdirSync(join(dir, 'run'), { recursive: true, mode: 0o700 });
  writeFileSync(join(dir, 'bus.conf'), BusConfig);
  const home = { HOME: dir, XDG_RUNTIME_DIR: join(dir, 'run'), XDG_DATA_HOME: join(dir, 'data') };
  const bus = spawn('dbus-daemon', [`--config-file=${join(dir, 'bus.conf')}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0].trim());
    });
    bus.once('error', reject);
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code}) before printing its address`)));
  });
  const env = { ...process.env, ...home, DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  keyring.stdin.end('korva-journey');
  const stop = () => {
    keyring.kill();
    bus.kill();
  };
  // Up once the Secret Service's name has an owner on the bus.
  for (let tries = 0; ; tries += 1) {
    const owned = await new Promise((resolve) => {
      const ask = spawn('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], {
        env,
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      let out = '';
      ask.stdout.on('data', (chunk) => (out += chunk));
      ask.once('exit', () => resolve(out.includes('boolean true')));
    });
    if (owned) break;
    if (tries > 100) {
      stop();
      throw new Error('the keyring daemon did not come up on the journey bus');
    }
    await sleep(100);
  }
  return { env: { DBUS_SESSION_BUS_ADDRESS: address }, stop };
}
