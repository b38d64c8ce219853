// Stand-in until the host's attention capability lands: the page asks, nothing answers yet.
export function requestAttention(_alert: { kind: 'match' | 'lobby' | 'message' | 'install'; title: string; body: string }): Promise<void> {
  return Promise.resolve();
}
