import type { ShellDeps } from './deps';
import type { QueryLayer } from './queries';
import type { ShellMemory, ShellStore } from './store';

// The store, the long-lived memory, the session's server data and the outside world: every flow takes this
// and nothing else.
export interface Shell {
  store: ShellStore;
  memory: ShellMemory;
  queries: QueryLayer;
  deps: ShellDeps;
}
