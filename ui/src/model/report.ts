import type { PlayerRoundStats, PurchaseRecord, RoundReport, SinglePlayerRun } from '@korva/contracts';

export type { MatchReport, PlayerRoundStats, PurchaseRecord, RoundReport } from '@korva/contracts';

export interface PurchaseTally {
  name: string;
  count: number;
  gold: number;
}

const isPlayers = (run: Pick<SinglePlayerRun, 'playerUserId'>) => (entry: { playerUserId?: string; playerSlot?: number }) =>
  entry.playerUserId === run.playerUserId || entry.playerSlot === 0;

// The human player's purchases: the run's own user, or slot 0. The computer's buys never count.
export function playerPurchases(run: Pick<SinglePlayerRun, 'playerUserId' | 'purchases'>): PurchaseRecord[] {
  return (run.purchases ?? []).filter(isPlayers(run));
}

export function playerRoundStats(run: Pick<SinglePlayerRun, 'playerUserId'>, round: RoundReport): PlayerRoundStats | undefined {
  return (round.playerStats ?? []).find(isPlayers(run));
}

function purchaseCost(purchase: PurchaseRecord): number {
  const cost = Number(purchase.cost ?? 0);
  return Number.isFinite(cost) ? Math.max(0, cost) : 0;
}

// Grouped by name (else id, else "Unknown unit"); most gold first, then most bought, then by name.
function tally(purchases: readonly PurchaseRecord[]): PurchaseTally[] {
  const byName = new Map<string, PurchaseTally>();
  for (const purchase of purchases) {
    const name = purchase.itemName || purchase.itemId || 'Unknown unit';
    const entry = byName.get(name) ?? { name, count: 0, gold: 0 };
    entry.count += 1;
    entry.gold += purchaseCost(purchase);
    byName.set(name, entry);
  }
  return [...byName.values()].sort((a, b) => b.gold - a.gold || b.count - a.count || a.name.localeCompare(b.name));
}

export function tallyUnitPurchases(purchases: readonly PurchaseRecord[]): PurchaseTally[] {
  return tally(purchases.filter((purchase) => purchase.type === 'unit'));
}

// Bar widths in percent against the largest tally; a sliver of 8 % keeps cheap units visible.
export function spendBarWidth(gold: number, largest: number): number {
  if (largest <= 0) return 0;
  return Math.max(8, Math.round((gold / largest) * 100));
}

export function roundPurchaseSummary(purchases: readonly PurchaseRecord[], round: number, types: readonly string[]): string {
  const entries = tally(purchases.filter((purchase) => purchase.round === round && types.includes(purchase.type)));
  if (entries.length === 0) return 'None recorded.';
  return entries.map((entry) => `${entry.count}x ${entry.name} (${entry.gold}g)`).join(', ');
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function roundStatsSummary(run: Pick<SinglePlayerRun, 'playerUserId'>, round: RoundReport): string {
  const stats = playerRoundStats(run, round);
  if (!stats) return 'No unit stats recorded.';
  const active = (stats.byUnitType ?? []).filter((unit) =>
    [unit.unitsSpawned, unit.kills, unit.deaths, unit.damageDealt, unit.damageTaken].some((value) => num(value) !== 0),
  );
  if (active.length > 0) {
    return active
      .map(
        (unit) =>
          `${unit.unitType || 'Unknown'}: ${num(unit.unitsSpawned)} spawned, ${num(unit.kills)} kills, ${Math.round(num(unit.damageDealt))} dmg`,
      )
      .join('; ');
  }
  return `${num(stats.unitsSpawned)} spawned, ${num(stats.kills)} kills, ${Math.round(num(stats.damageDealt))} damage.`;
}

export function winReasonText(reason: string | null | undefined): string {
  return reason ? reason.replaceAll('_', ' ') : 'unknown';
}

export function formatDuration(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return 'duration unavailable';
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}m ${whole % 60}s`;
}

const runDate = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });

// In the player's locale and time zone; an unreadable instant is shown as sent.
export function formatRunDate(timestamp: string): string {
  const at = Date.parse(timestamp);
  return Number.isNaN(at) ? timestamp : runDate.format(at);
}
