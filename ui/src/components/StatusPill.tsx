// Lobby status as an upper-case pill; unknown states read as neutral.
export function StatusPill({ status }: { status: string }) {
  const tone = ['starting', 'launched', 'completed'].includes(status) ? status : 'forming';
  return <span className={`pill ${tone}`}>{status}</span>;
}
