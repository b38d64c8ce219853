import { Coins, Shield } from 'lucide-react';
import { useMemo, useState } from 'react';
import { keepingFocus } from '../../components/focus';
import { useBusyAction } from '../../components/hooks';
import type { CSSProperties } from 'react';
import { defaultShopFaction, factionAccessBadge, factionLabel, factionLore, softPrice } from '../../model/factions';
import type { FactionLore, PurchaseKind, UnlockFaction } from '../../model/factions';
import type { Faction, PlayerProfile } from '../../model/records';
import './Shop.css';

export type { PurchaseKind };

// The profile and the factions are the shell's; a purchase goes through it, which keeps what it changed.
export interface ShopScreenProps {
  profile: PlayerProfile | null;
  factions: Faction[];
  showStatus: (text: string) => void;
  unlockFaction: UnlockFaction;
}

export const CashTooltip = 'Steam Wallet purchases will be enabled after launch';

// Accent-coloured surfaces read the faction's colour from one custom property.
const accentStyle = (lore: FactionLore) => ({ '--faction-accent': lore.accent }) as CSSProperties;

// Card bottom line: a price only for a signed-in player and a purchasable faction.
export function rosterLine(faction: Faction, profile: PlayerProfile | null): string {
  if (profile && faction.access?.purchasable) return `${softPrice(faction)} crowns`;
  return faction.access?.accessible ? 'Playable' : 'Locked';
}

function Portraits({ lore }: { lore: FactionLore }) {
  const shown = lore.units.slice(0, 3).filter((unit) => unit.image);
  if (shown.length === 0) return null;
  return (
    <div className="shop-portraits">
      {shown.map((unit) => (
        <img key={unit.name} src={unit.image} alt="" loading="lazy" />
      ))}
    </div>
  );
}

export function ShopScreen({ profile, factions, showStatus, unlockFaction }: ShopScreenProps) {
  const [selectedId, setSelectedId] = useState('');
  const { busy: busyKey, run } = useBusyAction(showStatus, '');

  const crowns = profile?.progression.wallet.softCurrency ?? 0;
  const preferred = useMemo(() => defaultShopFaction(factions), [factions]);

  const shown =
    factions.find((faction) => faction.id === selectedId) ?? factions.find((faction) => faction.id === preferred) ?? factions[0];

  // The buy button is disabled while it runs and for good once the faction is owned; the focus then goes to
  // the faction's card.
  const purchase = (kind: PurchaseKind, factionId: string, control: HTMLElement) =>
    keepingFocus(
      control,
      () => purchaseSteps(kind, factionId),
      () => document.querySelector<HTMLElement>('.shop-roster .shop-card[aria-pressed="true"]'),
    );

  const purchaseSteps = (kind: PurchaseKind, factionId: string) =>
    run(
      `${kind}-${factionId}`,
      async () => {
        const nextFactions = await unlockFaction(kind, factionId);
        setSelectedId(factionId);
        return `${factionLabel(nextFactions, factionId)} unlocked permanently`;
      },
      'Could not unlock faction',
    );

  return (
    <div className="shop">
      <header className="shop-header">
        <div>
          <span className="caption">Faction market</span>
          <h2>Choose Your Army</h2>
        </div>
        <div className="shop-chips">
          <span className="shop-chip">
            <Coins size={16} aria-hidden="true" />
            {crowns} crowns
          </span>
          <span className="shop-chip">
            <Shield size={16} aria-hidden="true" /> Ranked {profile?.progression.accessibleFactionCount ?? 0}/
            {profile?.progression.rankedRequiredFactionAccess ?? 8}
          </span>
        </div>
      </header>

      <div className="shop-body">
        <ul className="shop-roster" aria-label="Factions">
          {factions.map((faction) => {
            const lore = factionLore(faction);
            const current = faction.id === shown?.id;
            return (
              <li key={faction.id}>
                <button
                  type="button"
                  className={`shop-card${current ? ' selected' : ''}`}
                  style={accentStyle(lore)}
                  aria-pressed={current}
                  aria-label={`${faction.name}, ${rosterLine(faction, profile)}`}
                  onClick={() => setSelectedId(faction.id)}
                >
                  <Portraits lore={lore} />
                  <span className="shop-badge">{factionAccessBadge(faction)}</span>
                  <strong className="shop-card-name">{faction.name}</strong>
                  <span className="shop-card-tagline">{lore.tagline}</span>
                  <span className="shop-card-line">
                    <span>{lore.difficulty}</span>
                    <span data-testid="roster-line">{rosterLine(faction, profile)}</span>
                  </span>
                </button>
              </li>
            );
          })}
        </ul>

        {shown && (
          <FactionDetail
            faction={shown}
            profile={profile}
            busyKey={busyKey}
            onPurchase={(kind, control) => void purchase(kind, shown.id, control)}
          />
        )}
      </div>
    </div>
  );
}

interface FactionDetailProps {
  faction: Faction;
  profile: PlayerProfile | null;
  busyKey: string;
  onPurchase: (kind: PurchaseKind, control: HTMLElement) => void;
}

function FactionDetail({ faction, profile, busyKey, onPurchase }: FactionDetailProps) {
  const lore = factionLore(faction);
  const purchasable = faction.access?.purchasable === true;
  const blocked = !profile || !purchasable;
  const badge = factionAccessBadge(faction);

  return (
    <section className="shop-detail panel" style={accentStyle(lore)} aria-label={`${faction.name} details`}>
      <div className="shop-hero">
        <div>
          <span className="shop-badge">{badge}</span>
          <h3>{faction.name}</h3>
          <p className="muted">{faction.description}</p>
        </div>
        <Portraits lore={lore} />
      </div>

      <ul className="shop-tags" aria-label="Theme">
        {lore.theme.map((tag) => (
          <li key={tag}>{tag}</li>
        ))}
      </ul>

      <p className="shop-lore">
        <strong>{lore.identity}</strong> {lore.lore}
      </p>

      <ul className="shop-units" aria-label="Units">
        {lore.units.map((unit) => (
          <li key={unit.name}>
            {unit.image ? <img src={unit.image} alt="" loading="lazy" /> : <span className="shop-unit-blank" aria-hidden="true" />}
            <span>{unit.name}</span>
          </li>
        ))}
      </ul>

      <ul className="shop-upgrades" aria-label="Upgrades">
        {lore.upgrades.map((upgrade) => (
          <li key={upgrade.name}>
            <strong>{upgrade.name}</strong>
            <span className="muted">{upgrade.detail}</span>
          </li>
        ))}
      </ul>

      <div className="shop-buy">
        <button
          type="button"
          className="primary"
          disabled={blocked || busyKey === `currency-${faction.id}`}
          onClick={(event) => onPurchase('currency', event.currentTarget)}
        >
          <Coins size={16} aria-hidden="true" />
          {purchasable ? `Buy ${softPrice(faction)} crowns` : badge}
        </button>
        <button
          type="button"
          className="shop-cash"
          title={CashTooltip}
          disabled={blocked || busyKey === `cash-${faction.id}`}
          onClick={(event) => onPurchase('cash', event.currentTarget)}
        >
          Cash
        </button>
      </div>
    </section>
  );
}
