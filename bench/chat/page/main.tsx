// The chat screen alone, in the launcher's content area, over an in-page stand-in for the service.
// run.mjs drives it through window.chatBench; every step answers figures measured inside the page.
import { Profiler, useState } from 'react';
import type { ProfilerOnRenderCallback } from 'react';
// The profiling build keeps <Profiler> timings in an optimised bundle.
import { createRoot } from 'react-dom/profiling';
import type { Root } from 'react-dom/client';
import '../../../ui/src/theme.css';
import '../../../ui/src/shell/shell.css';
import { ChatReloadMs, ChatScreen } from '../../../ui/src/screens/Chat/ChatScreen';
import type { ChatMessage, ChatThread, Lobby } from '@korva/contracts';

const params = new URLSearchParams(location.search);
const MessageCount = Number(params.get('messages') ?? 2000);
const Me = 'u-me';
const Senders = [
  [Me, 'Demo Commander'],
  ['u-mira', 'Mira'],
  ['u-tovik', 'Tovik'],
  ['u-ysolde', 'Ysolde'],
  ['u-brann', 'Brann Ironhand'],
] as const;
const Phrases = [
  'gg',
  'Anyone up for a Stone Crossing duel tonight?',
  'Scrims lobby is open, need two more for 3v3.',
  'Wood Elves longbows are busted after the patch, just saying.\nStill worth a try on Forest Basin though.',
  'Rush the left ford, their cavalry is slow to turn and the archers cannot cover the shallows once the fog rolls in.',
  'brb',
  'https://example.invalid/replays/ThisIsAVeryLongReplayNameWithoutAnySpacesThatMustBreakAnywhereInTheBubble',
];

function messages(count: number): ChatMessage[] {
  const start = Date.UTC(2026, 2, 1, 12, 0, 0);
  return Array.from({ length: count }, (_, i) => {
    const [senderId, senderDisplayName] = Senders[(i * 7) % Senders.length]!;
    return { id: `m-${i}`, senderId, senderDisplayName, body: Phrases[(i * 3) % Phrases.length]!, createdAt: new Date(start + i * 37_000).toISOString() };
  });
}

// The stand-in service: answers are serialised and parsed as the real client would receive them.
const store = {
  threads: [
    { id: 'global', type: 'global', title: 'Global', lastMessage: { senderDisplayName: 'Mira', body: 'gg' } },
    { id: 'lobby-1', type: 'lobby', title: 'Evening scrims', lobbyId: 'lobby-1' },
  ] as ChatThread[],
  messages: new Map<string, ChatMessage[]>([['global', messages(MessageCount)], ['lobby-1', []]]),
  pending: 0,
};

window.fetch = async (input: RequestInfo | URL, init: RequestInit = {}) => {
  store.pending += 1;
  try {
    await Promise.resolve();
    const path = new URL(String(input)).pathname.replace(/^\/api/, '');
    const method = init.method ?? 'GET';
    const thread = /^\/chat\/threads\/([^/]+)\/messages$/.exec(path)?.[1];
    let body: unknown = { error: `no route ${method} ${path}` };
    let status = 404;
    if (method === 'GET' && path === '/chat/threads') [status, body] = [200, store.threads];
    else if (method === 'GET' && path === '/friends') [status, body] = [200, []];
    else if (thread && method === 'GET') [status, body] = [200, store.messages.get(decodeURIComponent(thread)) ?? []];
    else if (thread && method === 'POST') {
      const list = store.messages.get(decodeURIComponent(thread))!;
      const text = (JSON.parse(String(init.body)) as { body: string }).body;
      const sent = { id: `m-${list.length}`, senderId: Me, senderDisplayName: 'Demo Commander', body: text, createdAt: new Date().toISOString() };
      list.push(sent);
      [status, body] = [200, sent];
    }
    return new Response(JSON.stringify(body), { status });
  } finally {
    queueMicrotask(() => (store.pending -= 1));
  }
};

// The screen's live reload is driven by the steps, not by the clock: its 2.5 s timer is kept here instead of
// being started, so no reload lands in another step's figures.
const liveTicks: (() => void)[] = [];
const startInterval = window.setInterval.bind(window);
window.setInterval = ((handler: TimerHandler, ms?: number, ...rest: unknown[]) => {
  if (ms === ChatReloadMs && typeof handler === 'function') {
    liveTicks.push(handler as () => void);
    return 0;
  }
  return startInterval(handler, ms, ...rest);
}) as typeof window.setInterval;

const lobby = (members: number): Lobby => ({
  id: 'lobby-1',
  name: 'Evening scrims',
  size: 3,
  privacy: 'public',
  mapId: 'forest-basin',
  status: 'forming',
  createdAt: '2026-03-01T12:00:00.000Z',
  members: Array.from({ length: members }, (_, i) => ({
    userId: `u-${i}`,
    displayName: `Player ${i}`,
    team: null,
    slot: null,
    factionId: null,
    ready: false,
    isHost: i === 0,
  })),
});

// Commit timings of everything under the screen since the last reset.
const commits = { count: 0, renderMs: 0 };
const onRender: ProfilerOnRenderCallback = (_id, _phase, actualDuration) => {
  commits.count += 1;
  commits.renderMs += actualDuration;
};

let setHost: (next: { lobbies: Lobby[]; userId: string }) => void = () => undefined;
function Host() {
  const [state, setState] = useState({ lobbies: [lobby(2)], userId: Me });
  setHost = setState;
  return (
    <Profiler id="chat" onRender={onRender}>
      <ChatScreen userId={state.userId} lobbies={state.lobbies} showStatus={() => undefined} />
    </Profiler>
  );
}

const frame = () => new Promise<number>((done) => requestAnimationFrame(done));
// Two frames: the first runs after layout of the change, the second after it was painted.
const painted = async () => {
  await frame();
  await frame();
};
const list = () => document.querySelector('.chat-messages');
const bubbleCount = () => list()?.childElementCount ?? 0;

async function until(ready: () => boolean, timeoutMs = 30_000) {
  const start = performance.now();
  while (!ready() || store.pending > 0) {
    if (performance.now() - start > timeoutMs) throw new Error('the screen did not settle');
    await new Promise((done) => setTimeout(done, 0));
  }
}

// Runs one step and answers its wall time, React's render time and what it changed in the message list.
async function measure(step: () => void | Promise<void>, ready: () => boolean) {
  const watched = list();
  let mutations = 0;
  const observer = new MutationObserver((records) => (mutations += records.length));
  if (watched) observer.observe(watched, { subtree: true, childList: true, characterData: true, attributes: true });
  commits.count = 0;
  commits.renderMs = 0;
  const start = performance.now();
  await step();
  await until(ready);
  const readyMs = performance.now() - start;
  await painted();
  const wallMs = performance.now() - start;
  observer.takeRecords().forEach(() => (mutations += 1));
  observer.disconnect();
  return { wallMs, readyMs, renderMs: commits.renderMs, commits: commits.count, mutations, bubbles: bubbleCount() };
}

let root: Root | undefined;
const container = document.getElementById('root')!;
container.className = 'content';
container.style.height = '100vh';

function setComposer(text: string) {
  const area = document.querySelector<HTMLTextAreaElement>('.chat-composer textarea')!;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text);
  area.dispatchEvent(new Event('input', { bubbles: true }));
}

const bench = {
  count: MessageCount,
  // Mounts the screen afresh; done when every bubble of the selected thread is painted.
  async open() {
    root?.unmount();
    await painted();
    return measure(
      () => {
        const mounted: Root = createRoot(container);
        root = mounted;
        mounted.render(<Host />);
      },
      () => bubbleCount() === store.messages.get('global')!.length,
    );
  },
  // The refresh button: the thread list comes back equal.
  async refresh() {
    const button = document.querySelector<HTMLButtonElement>('button[aria-label="Refresh threads"]')!;
    return measure(() => button.click(), () => true);
  },
  // What the shell's lobby poll does every 2.5 s: a new lobby list, here with one more member.
  async lobbyPoll(members: number) {
    return measure(() => setHost({ lobbies: [lobby(members)], userId: Me }), () => true);
  },
  // Sending: the post, then a reload of 2,000 messages of which one is new, then the threads.
  async send(text: string) {
    setComposer(text);
    await painted();
    const before = bubbleCount();
    const button = document.querySelector<HTMLButtonElement>('.chat-composer button[type="submit"]')!;
    const area = document.querySelector<HTMLTextAreaElement>('.chat-composer textarea')!;
    // The composer is disabled while the send runs and enabled again when it has ended.
    return measure(() => button.click(), () => bubbleCount() === before + 1 && !area.disabled);
  },
  // The live reload while the screen is shown: another player wrote one message, so the reload brings the same
  // 2,000 messages plus one and a new preview for the thread list: exactly 1 DOM change in the message list.
  async live(text: string) {
    const list = store.messages.get('global')!;
    const sent = { id: `m-${list.length}`, senderId: 'u-mira', senderDisplayName: 'Mira', body: text, createdAt: new Date().toISOString() };
    list.push(sent);
    store.threads = store.threads.map((thread) => (thread.id === 'global' ? { ...thread, lastMessage: { senderDisplayName: 'Mira', body: text } } : thread));
    const before = bubbleCount();
    return measure(() => liveTicks.at(-1)!(), () => bubbleCount() === before + 1);
  },
  // The live reload when nothing was written: the same threads and messages come back.
  async liveQuiet() {
    return measure(() => liveTicks.at(-1)!(), () => true);
  },
  // Scrolls the conversation from top to bottom one step per frame; answers the frame intervals.
  async scroll(steps = 120) {
    const element = list()!;
    element.scrollTop = 0;
    await painted();
    const span = element.scrollHeight - element.clientHeight;
    const intervals: number[] = [];
    let last = await frame();
    for (let i = 1; i <= steps; i += 1) {
      element.scrollTop = (span * i) / steps;
      const now = await frame();
      intervals.push(now - last);
      last = now;
    }
    return { span, intervals };
  },
  // Baseline: the same bubbles as one static HTML string, no React, into the same list styles.
  async staticList() {
    root?.unmount();
    root = undefined;
    await painted();
    const escape = (text: string) => text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]!);
    const format = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });
    const start = performance.now();
    const data = JSON.parse(JSON.stringify(store.messages.get('global'))) as ChatMessage[];
    const items = data
      .map(
        (m) =>
          `<li class="chat-bubble${m.senderId === Me ? ' own' : ''}"><div class="chat-bubble-head"><strong>${escape(m.senderDisplayName)}</strong>` +
          `<time>${format.format(new Date(m.createdAt))}</time></div><p class="chat-body">${escape(m.body)}</p></li>`,
      )
      .join('');
    container.innerHTML = `<div class="chat"><section class="panel"></section><section class="panel"><ol class="chat-messages">${items}</ol></section><section class="panel"></section></div>`;
    await painted();
    const wallMs = performance.now() - start;
    container.innerHTML = '';
    return { wallMs };
  },
};

declare global {
  interface Window {
    chatBench: typeof bench;
  }
}
window.chatBench = bench;
document.title = 'ready';
