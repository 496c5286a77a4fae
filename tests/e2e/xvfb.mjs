// A private X display for the window tests, and the environment that runs the program on it
// with every folder of its own under `home`.
import { join } from 'node:path';
import { lines } from './capture.mjs';

// `start(command, args, options)` starts a child the caller ends; Xvfb names a free display.
export async function privateDisplay(start, home) {
  const xvfb = start(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'ignore', 'inherit', 'pipe'],
    },
  );
  const display = ':' + (await lines(xvfb.stdio[3]).next((l) => /^\d+$/.test(l)));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
  };
  return { display, env };
}
