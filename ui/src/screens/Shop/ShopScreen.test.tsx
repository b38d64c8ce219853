import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { DefaultFactions } from '../../model/factions';
import type { Faction, FactionAccess, PlayerProfile } from '../../model/records';
import { renderView } from '../../../test/renderView';

const locked: FactionAccess = { accessible: false, owned: false, freeRotation: false, includedInBaseGame: false, purchasable: false };
const withAccess = (id: string, access: Partial<FactionAccess>): Faction => {
  const base = DefaultFactions.find((f) => f.id === id)!;
  return { ...base, access: { ...locked, ...access } };
};

const market = (): Faction[] => [
  withAccess('undead', { accessible: true, includedInBaseGame: true }),
  withAccess('barbarians', { purchasable: true, softPrice: 500 }),
  withAccess('tidescale', { purchasable: true, softPrice: 1200 }),
];

const profile = profileFixture() as PlayerProfile;

// The shop as the shell shows it, with the profile and the factions the test hands the shell.
async function renderShop(initial: { profile: PlayerProfile | null; factions: Faction[] }) {
  const { shell, actions, showStatus } = renderView('shop', { setUp: (store) => store.setState(initial) });
  await screen.findByRole('list', { name: 'Factions' });
  return {
    profileChanged: actions.profileChanged,
    factionsLoaded: actions.factionsLoaded,
    showStatus,
    replaceFactions: (factions: Faction[]) => act(() => shell.store.setState({ factions })),
  };
}

const card = (name: string) =>
  within(screen.getByRole('list', { name: 'Factions' }))
    .getAllByRole('button')
    .find((button) => within(button).queryByText(name, { selector: 'strong' }));
const detail = () => screen.getByRole('region', { name: /details$/ });
const buyButton = () => within(detail()).getAllByRole('button')[0]!;
const cashButton = () => within(detail()).getByRole('button', { name: 'Cash' });

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('roster and detail', () => {
  it('with the built-in factions every badge reads Available, every line Locked and nothing can be bought', async () => {
    await renderShop({ profile, factions: [...DefaultFactions] });
    const cards = screen.getAllByRole('listitem').filter((li) => li.querySelector('.shop-card'));
    expect(cards).toHaveLength(10);
    for (const item of cards) {
      expect(item.querySelector('.shop-badge')).toHaveTextContent('Available');
      expect(within(item).getByTestId('roster-line')).toHaveTextContent('Locked');
    }
    // No access data: the first faction neither owned nor included is the preferred one.
    expect(within(detail()).getByRole('heading', { name: 'Undead' })).toBeInTheDocument();
    expect(buyButton()).toHaveTextContent('Available');
    expect(buyButton()).toBeDisabled();
    expect(cashButton()).toBeDisabled();
    expect(cashButton()).toHaveAttribute('title', 'Steam Wallet purchases will be enabled after launch');
  });

  it('shows one price for a purchasable faction on its badge, its card line and the buy button', async () => {
    await renderShop({ profile, factions: market() });
    const tidescale = card('Tidescale')!;
    expect(within(tidescale).getByText('1200 crowns', { selector: '.shop-badge' })).toBeInTheDocument();
    expect(within(tidescale).getByTestId('roster-line')).toHaveTextContent('1200 crowns');
    // The first purchasable faction is shown first; picking another card replaces the detail.
    expect(within(detail()).getByRole('heading', { name: 'Barbarians' })).toBeInTheDocument();
    await userEvent.setup().click(tidescale);
    expect(tidescale).toHaveAttribute('aria-pressed', 'true');
    expect(within(detail()).getByText('1200 crowns', { selector: '.shop-badge' })).toBeInTheDocument();
    expect(buyButton()).toHaveTextContent('Buy 1200 crowns');
    expect(buyButton()).toBeEnabled();
    expect(cashButton()).toBeEnabled();
  });

  it.each([
    ['a signed-in player', profile, '500 crowns', false],
    ['no profile', null, 'Locked', true],
  ])('card line and buy button with %s', async (_name, who, line, disabled) => {
    await renderShop({ profile: who, factions: market() });
    expect(within(card('Barbarians')!).getByTestId('roster-line')).toHaveTextContent(line);
    expect(within(card('Undead')!).getByTestId('roster-line')).toHaveTextContent('Playable');
    expect(buyButton().hasAttribute('disabled')).toBe(disabled);
    expect(screen.getByText(/crowns$/, { selector: '.shop-chip' })).toHaveTextContent(who ? '100 crowns' : '0 crowns');
    expect(screen.getByText(/Ranked/, { selector: '.shop-chip' })).toHaveTextContent(who ? 'Ranked 3/8' : 'Ranked 0/8');
  });

  it('shows lore, tags, units, upgrades, and the generic entry for an unknown faction', async () => {
    const stranger: Faction = { id: 'frostborn', index: 11, name: 'Frostborn', description: 'Ice and patience.' };
    await renderShop({ profile, factions: [withAccess('tidescale', { purchasable: true, softPrice: 1200 }), stranger] });
    expect(within(detail()).getByText('Distinct roster with strong magical and elite-unit flavor').tagName).toBe('STRONG');
    expect(within(detail()).getByText(/reef guardians, tidecallers/)).toBeInTheDocument();
    expect(within(detail()).getByRole('list', { name: 'Units' }).children).toHaveLength(4);
    expect(within(detail()).getByRole('list', { name: 'Upgrades' })).toHaveTextContent('Riptide Charge');

    await userEvent.setup().click(card('Frostborn')!);
    const tags = within(detail()).getByRole('list', { name: 'Theme' });
    expect([...tags.children].map((li) => li.textContent)).toEqual(['Faction', 'Roster', 'Korva']);
    expect(within(detail()).getByRole('list', { name: 'Upgrades' })).toHaveTextContent('Faction Tech');
    expect(within(detail()).queryAllByRole('img')).toHaveLength(0);
    expect(card('Frostborn')!.querySelector('img')).toBeNull();
    expect(card('Frostborn')).toHaveTextContent('Ice and patience.');
  });

  it('replaces a selected faction that disappears with the preferred one', async () => {
    const shop = await renderShop({ profile, factions: market() });
    await userEvent.setup().click(card('Tidescale')!);
    expect(within(detail()).getByRole('heading', { name: 'Tidescale' })).toBeInTheDocument();

    shop.replaceFactions(market().filter((f) => f.id !== 'tidescale'));
    expect(within(detail()).getByRole('heading', { name: 'Barbarians' })).toBeInTheDocument();
    expect(card('Barbarians')).toHaveAttribute('aria-pressed', 'true');
  });
});

describe('purchases', () => {
  it('buys with crowns, refreshes profile and factions together and keeps the bought faction selected', async () => {
    const richer = profileFixture({ displayName: 'Ann' });
    const after = market().map((f) => (f.id === 'tidescale' ? withAccess('tidescale', { accessible: true, owned: true }) : f));
    let answerProfile: () => void = () => undefined;
    const service = fakeService({
      'POST /store/factions/tidescale/buy': { body: { factionId: 'tidescale', owned: true, wallet: { softCurrency: 0 } } },
      'GET /me/profile': () => new Promise((done) => (answerProfile = () => done({ body: richer }))),
      'GET /factions': { body: after },
    });
    const shop = await renderShop({ profile, factions: market() });
    const u = userEvent.setup();
    await u.click(card('Tidescale')!);
    await u.click(buyButton());

    expect(buyButton()).toBeDisabled();
    expect(cashButton()).toBeEnabled();
    await waitFor(() => expect(service.paths()).toEqual(['POST /store/factions/tidescale/buy', 'GET /me/profile', 'GET /factions']));
    expect(service.calls[0]!.body).toBeUndefined();
    expect(shop.factionsLoaded).not.toHaveBeenCalled();

    answerProfile();
    await waitFor(() => expect(shop.showStatus).toHaveBeenCalledWith('9 - Tidescale unlocked permanently'));
    expect(shop.profileChanged).toHaveBeenCalledWith(richer);
    expect(shop.factionsLoaded).toHaveBeenCalledWith(after);
    expect(within(detail()).getByRole('heading', { name: 'Tidescale' })).toBeInTheDocument();
    expect(buyButton()).toHaveTextContent('Owned');
    expect(buyButton()).toBeDisabled();
  });

  it.each([
    [
      'a refused purchase shows the service message',
      { status: 402, body: { error: 'Not enough crowns: Tidescale costs 1200, you have 100' } },
      'Not enough crowns: Tidescale costs 1200, you have 100',
    ],
    [
      'a purchase without a readable answer falls back to the status text',
      { status: 500, statusText: 'Internal Server Error', raw: 'oops' },
      'Internal Server Error',
    ],
  ])('%s and refreshes nothing', async (_name, reply, status) => {
    const service = fakeService({ 'POST /store/factions/tidescale/cash': reply });
    const shop = await renderShop({ profile, factions: market() });
    const u = userEvent.setup();
    await u.click(card('Tidescale')!);
    await u.click(cashButton());
    await waitFor(() => expect(shop.showStatus).toHaveBeenCalledWith(status, 'failure'));
    expect(service.calls[0]!.body).toEqual({});
    expect(service.paths()).toEqual(['POST /store/factions/tidescale/cash']);
    expect(shop.profileChanged).not.toHaveBeenCalled();
    expect(cashButton()).toBeEnabled();
  });

  it('a refresh that fails after a purchase shows its message and keeps the old records', async () => {
    fakeService({
      'POST /store/factions/barbarians/buy': { body: {} },
      'GET /me/profile': { body: profile },
      'GET /factions': { status: 503, body: { error: 'Catalogue unavailable' } },
    });
    const shop = await renderShop({ profile, factions: market() });
    await userEvent.setup().click(buyButton());
    await waitFor(() => expect(shop.showStatus).toHaveBeenCalledWith('Catalogue unavailable', 'failure'));
    expect(shop.showStatus).toHaveBeenCalledTimes(1);
    expect(shop.profileChanged).not.toHaveBeenCalled();
    expect(shop.factionsLoaded).not.toHaveBeenCalled();
    expect(buyButton()).toBeEnabled();
  });

  it('a failure that is not an error object shows the fixed text', async () => {
    vi.stubGlobal('fetch', () => Promise.reject('offline'));
    const shop = await renderShop({ profile, factions: market() });
    await userEvent.setup().click(buyButton());
    await waitFor(() => expect(shop.showStatus).toHaveBeenCalledWith('Could not unlock faction', 'failure'));
  });
});
