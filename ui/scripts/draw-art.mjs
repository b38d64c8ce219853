// Draws the interface's art (unit portraits and splash pictures) as SVG and rasterises it to PNG.
// Deterministic: the same script and @resvg/resvg-js version give the same files. Run: npm run art -w ui
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Resvg } from '@resvg/resvg-js';

const here = dirname(fileURLToPath(import.meta.url));
const assets = join(here, '..', 'src', 'assets');

// Faction accents, silhouettes and background sigils; accents match the interface's lore table.
const factions = {
  undead: { accent: '#6fb184', build: 'gaunt', head: 'hood', eyes: true, sigil: 'skull', units: ['spearman', 'knight', 'mage', 'archer'] },
  barbarians: {
    accent: '#d58a54',
    build: 'broad',
    head: 'horns',
    eyes: false,
    sigil: 'axes',
    units: ['knight', 'spearman', 'archer', 'mage'],
  },
  'high-elves': {
    accent: '#b7d979',
    build: 'tall',
    head: 'crest',
    eyes: false,
    sigil: 'star',
    units: ['archer', 'mage', 'knight', 'spearman'],
  },
  'night-elves': {
    accent: '#9f8cff',
    build: 'tall',
    head: 'hood',
    eyes: true,
    sigil: 'moon',
    units: ['archer', 'knight', 'mage', 'spearman'],
  },
  'western-kingdoms': {
    accent: '#d7bd73',
    build: 'normal',
    head: 'helm',
    eyes: false,
    sigil: 'cross',
    units: ['paladin', 'knight', 'spearman', 'archer'],
  },
  dwarves: {
    accent: '#c98f62',
    build: 'stout',
    head: 'helm',
    eyes: false,
    sigil: 'mountain',
    units: ['berserker', 'knight', 'spearman', 'archer'],
  },
  orcs: { accent: '#8fcb67', build: 'broad', head: 'tusks', eyes: true, sigil: 'drum', units: ['heavy-infantry', 'spearman', 'archer'] },
  'undead-alt': {
    accent: '#73a3a0',
    build: 'gaunt',
    head: 'crown',
    eyes: true,
    sigil: 'skull',
    units: ['spearman', 'knight', 'mage', 'archer'],
  },
  'wood-elves': {
    accent: '#74c69d',
    build: 'tall',
    head: 'hood',
    eyes: false,
    sigil: 'leaf',
    units: ['archer', 'bolt-thrower', 'knight', 'spearman'],
  },
  tidescale: {
    accent: '#6dc7d7',
    build: 'broad',
    head: 'fins',
    eyes: true,
    sigil: 'wave',
    units: ['komodo', 'paladin', 'mage', 'spearman'],
  },
};

function hex(color) {
  const n = Number.parseInt(color.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function mix(a, b, t) {
  const [r1, g1, b1] = hex(a);
  const [r2, g2, b2] = hex(b);
  const c = (x, y) =>
    Math.round(x + (y - x) * t)
      .toString(16)
      .padStart(2, '0');
  return `#${c(r1, r2)}${c(g1, g2)}${c(b1, b2)}`;
}

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function seedOf(text) {
  let h = 2166136261;
  for (const ch of text) h = Math.imul(h ^ ch.charCodeAt(0), 16777619);
  return h >>> 0;
}

const f = (n) => Number(n.toFixed(1));

// ----- figures ---------------------------------------------------------------------------------

const builds = {
  normal: { w: 1, h: 1 },
  tall: { w: 0.9, h: 1.08 },
  gaunt: { w: 0.85, h: 1.04 },
  broad: { w: 1.2, h: 1 },
  stout: { w: 1.25, h: 0.8 },
};

// A standing body; returns its shapes and anchor points for gear.
function body(cx, ground, build, head) {
  const b = builds[build];
  const H = 150 * b.h;
  const top = ground - H;
  const sw = 27 * b.w;
  const hw = 18 * b.w;
  const headR = 14 * (build === 'stout' ? 1.1 : 1);
  const headY = top + headR;
  const neck = headY + headR + 2;
  const hip = top + H * 0.58;
  const shapes = [];
  shapes.push(`<circle cx="${f(cx)}" cy="${f(headY)}" r="${f(headR)}"/>`);
  shapes.push(
    `<path d="M${f(cx - sw)} ${f(neck + 6)} Q${f(cx)} ${f(neck - 6)} ${f(cx + sw)} ${f(neck + 6)} L${f(cx + hw + 4)} ${f(hip)} L${f(cx - hw - 4)} ${f(hip)} Z"/>`,
  );
  // legs
  shapes.push(
    `<path d="M${f(cx - hw - 2)} ${f(hip - 4)} L${f(cx - 3)} ${f(hip - 4)} L${f(cx - 6)} ${f(ground)} L${f(cx - hw - 8)} ${f(ground)} Z"/>`,
  );
  shapes.push(
    `<path d="M${f(cx + 3)} ${f(hip - 4)} L${f(cx + hw + 2)} ${f(hip - 4)} L${f(cx + hw + 8)} ${f(ground)} L${f(cx + 6)} ${f(ground)} Z"/>`,
  );
  // a skirt of mail or cloth over the hips
  shapes.push(
    `<path d="M${f(cx - hw - 5)} ${f(hip - 8)} L${f(cx + hw + 5)} ${f(hip - 8)} L${f(cx + hw + 12)} ${f(hip + 26)} L${f(cx - hw - 12)} ${f(hip + 26)} Z"/>`,
  );
  shapes.push(...headgear(cx, headY, headR, head));
  if (build === 'stout') {
    shapes.push(`<path d="M${f(cx - 12)} ${f(headY + 4)} Q${f(cx)} ${f(headY + 40)} ${f(cx + 12)} ${f(headY + 4)} Z"/>`);
  }
  return {
    shapes,
    headY,
    headR,
    shoulderL: [cx - sw + 4, neck + 10],
    shoulderR: [cx + sw - 4, neck + 10],
    hip,
    top,
  };
}

function headgear(cx, hy, r, kind) {
  switch (kind) {
    case 'hood':
      return [
        `<path d="M${f(cx - r - 5)} ${f(hy + r + 4)} Q${f(cx - r - 4)} ${f(hy - r - 10)} ${f(cx + 2)} ${f(hy - r - 14)} Q${f(cx + r + 6)} ${f(hy - r)} ${f(cx + r + 5)} ${f(hy + r + 4)} Z"/>`,
      ];
    case 'horns':
      return [
        `<path d="M${f(cx - r + 2)} ${f(hy - 4)} Q${f(cx - r - 16)} ${f(hy - 8)} ${f(cx - r - 12)} ${f(hy - r - 16)} Q${f(cx - r - 6)} ${f(hy - 12)} ${f(cx - r + 6)} ${f(hy - 10)} Z"/>`,
        `<path d="M${f(cx + r - 2)} ${f(hy - 4)} Q${f(cx + r + 16)} ${f(hy - 8)} ${f(cx + r + 12)} ${f(hy - r - 16)} Q${f(cx + r + 6)} ${f(hy - 12)} ${f(cx + r - 6)} ${f(hy - 10)} Z"/>`,
      ];
    case 'crest':
      return [
        `<path d="M${f(cx - r)} ${f(hy - 2)} Q${f(cx - 4)} ${f(hy - r - 30)} ${f(cx + r + 14)} ${f(hy - r - 22)} Q${f(cx + 4)} ${f(hy - r - 8)} ${f(cx + r)} ${f(hy - 2)} Z"/>`,
      ];
    case 'helm':
      return [
        `<path d="M${f(cx - r - 3)} ${f(hy + 6)} L${f(cx - r - 3)} ${f(hy - 4)} Q${f(cx)} ${f(hy - r - 12)} ${f(cx + r + 3)} ${f(hy - 4)} L${f(cx + r + 3)} ${f(hy + 6)} Z"/>`,
        `<rect x="${f(cx - 2)}" y="${f(hy - r - 12)}" width="4" height="14"/>`,
      ];
    case 'tusks':
      return [`<path d="M${f(cx - r - 4)} ${f(hy)} Q${f(cx)} ${f(hy - r - 14)} ${f(cx + r + 4)} ${f(hy)} Z"/>`];
    case 'crown':
      return [
        `<path d="M${f(cx - r - 2)} ${f(hy - 4)} L${f(cx - r - 4)} ${f(hy - r - 14)} L${f(cx - 6)} ${f(hy - r - 4)} L${f(cx)} ${f(hy - r - 18)} L${f(cx + 6)} ${f(hy - r - 4)} L${f(cx + r + 4)} ${f(hy - r - 14)} L${f(cx + r + 2)} ${f(hy - 4)} Z"/>`,
      ];
    case 'fins':
      return [
        `<path d="M${f(cx - r + 2)} ${f(hy - 6)} L${f(cx - r - 14)} ${f(hy - r - 6)} L${f(cx - r - 4)} ${f(hy + 2)} Z"/>`,
        `<path d="M${f(cx + r - 2)} ${f(hy - 6)} L${f(cx + r + 14)} ${f(hy - r - 6)} L${f(cx + r + 4)} ${f(hy + 2)} Z"/>`,
        `<path d="M${f(cx - 4)} ${f(hy - r + 2)} L${f(cx)} ${f(hy - r - 16)} L${f(cx + 4)} ${f(hy - r + 2)} Z"/>`,
      ];
    default:
      return [];
  }
}

// A thick limb as a filled quad so it shares the silhouette's outline.
function limb([x1, y1], [x2, y2], w = 9) {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len = Math.hypot(dx, dy) || 1;
  const nx = (-dy / len) * (w / 2);
  const ny = (dx / len) * (w / 2);
  return `<path d="M${f(x1 + nx)} ${f(y1 + ny)} L${f(x2 + nx)} ${f(y2 + ny)} L${f(x2 - nx)} ${f(y2 - ny)} L${f(x1 - nx)} ${f(y1 - ny)} Z"/><circle cx="${f(x2)}" cy="${f(y2)}" r="${f(w / 2 + 1)}"/>`;
}

function roundShield(cx, cy, r) {
  return `<circle cx="${f(cx)}" cy="${f(cy)}" r="${f(r)}"/>`;
}

function kiteShield(cx, cy, w, h) {
  return `<path d="M${f(cx - w / 2)} ${f(cy - h / 2)} L${f(cx + w / 2)} ${f(cy - h / 2)} L${f(cx + w / 2)} ${f(cy + h * 0.1)} Q${f(cx + w / 2)} ${f(cy + h * 0.35)} ${f(cx)} ${f(cy + h / 2)} Q${f(cx - w / 2)} ${f(cy + h * 0.35)} ${f(cx - w / 2)} ${f(cy + h * 0.1)} Z"/>`;
}

// Metal and wood drawn over the silhouette in lighter tones.
function line(x1, y1, x2, y2, color, w) {
  return `<line x1="${f(x1)}" y1="${f(y1)}" x2="${f(x2)}" y2="${f(y2)}" stroke="${color}" stroke-width="${w}" stroke-linecap="round"/>`;
}

function horse(cx, ground, scale = 1) {
  const s = scale;
  const y = ground - 58 * s;
  return [
    `<path d="M${f(cx - 52 * s)} ${f(y)} Q${f(cx - 56 * s)} ${f(y - 26 * s)} ${f(cx - 20 * s)} ${f(y - 28 * s)} L${f(cx + 30 * s)} ${f(y - 30 * s)} Q${f(cx + 46 * s)} ${f(y - 30 * s)} ${f(cx + 50 * s)} ${f(y - 8 * s)} L${f(cx + 46 * s)} ${f(y + 14 * s)} L${f(cx - 48 * s)} ${f(y + 14 * s)} Z"/>`,
    // neck and head
    `<path d="M${f(cx + 30 * s)} ${f(y - 26 * s)} L${f(cx + 52 * s)} ${f(y - 66 * s)} Q${f(cx + 60 * s)} ${f(y - 74 * s)} ${f(cx + 72 * s)} ${f(y - 64 * s)} L${f(cx + 84 * s)} ${f(y - 44 * s)} L${f(cx + 74 * s)} ${f(y - 38 * s)} L${f(cx + 62 * s)} ${f(y - 46 * s)} L${f(cx + 50 * s)} ${f(y - 6 * s)} Z"/>`,
    `<path d="M${f(cx + 56 * s)} ${f(y - 70 * s)} L${f(cx + 58 * s)} ${f(y - 84 * s)} L${f(cx + 64 * s)} ${f(y - 70 * s)} Z"/>`,
    // tail
    `<path d="M${f(cx - 50 * s)} ${f(y - 20 * s)} Q${f(cx - 76 * s)} ${f(y - 4 * s)} ${f(cx - 68 * s)} ${f(y + 34 * s)} Q${f(cx - 58 * s)} ${f(y + 6 * s)} ${f(cx - 46 * s)} ${f(y - 6 * s)} Z"/>`,
    // legs, one pair striding
    limb([cx - 40 * s, y + 8 * s], [cx - 50 * s, ground], 10 * s),
    limb([cx - 26 * s, y + 8 * s], [cx - 20 * s, ground], 10 * s),
    limb([cx + 28 * s, y + 8 * s], [cx + 44 * s, ground - 4 * s], 10 * s),
    limb([cx + 40 * s, y + 8 * s], [cx + 36 * s, ground], 10 * s),
  ];
}

function lizard(cx, ground) {
  const y = ground - 40;
  return [
    `<path d="M${cx - 70} ${y + 6} Q${cx - 60} ${y - 30} ${cx} ${y - 30} Q${cx + 44} ${y - 30} ${cx + 58} ${y - 14} L${cx + 92} ${y - 18} Q${cx + 104} ${y - 10} ${cx + 92} ${y} L${cx + 56} ${y + 10} L${cx - 60} ${y + 16} Z"/>`,
    `<path d="M${cx - 66} ${y} Q${cx - 100} ${y + 10} ${cx - 116} ${y - 12} Q${cx - 96} ${y + 22} ${cx - 58} ${y + 16} Z"/>`,
    // dorsal spines
    `<path d="M${cx - 40} ${y - 24} L${cx - 32} ${y - 42} L${cx - 24} ${y - 27} L${cx - 14} ${y - 46} L${cx - 4} ${y - 29} L${cx + 8} ${y - 44} L${cx + 16} ${y - 29} Z"/>`,
    limb([cx - 44, y + 8], [cx - 58, ground], 14),
    limb([cx - 20, y + 8], [cx - 12, ground], 14),
    limb([cx + 34, y + 6], [cx + 48, ground], 14),
    limb([cx + 48, y + 4], [cx + 30, ground], 12),
  ];
}

function unitArt(unit, faction) {
  const { build, head, accent } = faction;
  const metal = '#d5dde2';
  const wood = mix('#8a6a48', accent, 0.25);
  const glow = mix(accent, '#ffffff', 0.35);
  const sil = [];
  const over = [];
  const under = [];
  const g = 226;
  switch (unit) {
    case 'spearman': {
      const bd = body(122, g, build, head);
      sil.push(...bd.shapes);
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 22, bd.shoulderR[1] + 26]));
      sil.push(limb([bd.shoulderR[0] + 22, bd.shoulderR[1] + 26], [bd.shoulderR[0] + 30, bd.shoulderR[1] + 4]));
      sil.push(limb(bd.shoulderL, [bd.shoulderL[0] - 8, bd.shoulderL[1] + 34]));
      sil.push(roundShield(bd.shoulderL[0] - 8, bd.shoulderL[1] + 40, 30));
      under.push(line(bd.shoulderR[0] + 46, g + 4, bd.shoulderR[0] + 14, 26, wood, 5));
      over.push(`<path d="M${f(bd.shoulderR[0] + 14)} 26 l-7 -2 l10 -22 l4 24 Z" fill="${metal}"/>`);
      over.push(
        `<circle cx="${f(bd.shoulderL[0] - 8)}" cy="${f(bd.shoulderL[1] + 40)}" r="10" fill="none" stroke="${accent}" stroke-width="3"/>`,
      );
      break;
    }
    case 'knight': {
      sil.push(...horse(118, g, 1));
      const riderX = 112;
      const bd = body(riderX, g - 22, 'normal', head);
      sil.push(...bd.shapes.slice(0, 2), ...bd.shapes.slice(5));
      sil.push(limb([riderX - 8, bd.hip - 6], [riderX - 14, bd.hip + 28], 12));
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 26, bd.shoulderR[1] + 16]));
      sil.push(kiteShield(bd.shoulderL[0] - 6, bd.shoulderL[1] + 26, 30, 44));
      over.push(line(bd.shoulderR[0] + 10, bd.shoulderR[1] + 26, 246, bd.shoulderR[1] - 30, metal, 5));
      over.push(`<path d="M${f(bd.shoulderL[0] - 14)} ${f(bd.shoulderL[1] + 14)} h16 v24 h-16 Z" fill="${accent}" opacity="0.85"/>`);
      break;
    }
    case 'mage': {
      const bd = body(124, g, build, 'hood');
      // the robe replaces the legs
      sil.push(bd.shapes[0], bd.shapes[1], bd.shapes[5]);
      sil.push(`<path d="M${f(124 - 30)} ${f(bd.hip - 30)} L${f(124 + 30)} ${f(bd.hip - 30)} L${124 + 46} ${g} L${124 - 46} ${g} Z"/>`);
      sil.push(limb(bd.shoulderL, [bd.shoulderL[0] - 24, bd.shoulderL[1] - 20], 10));
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 14, bd.shoulderR[1] + 30], 10));
      under.push(line(bd.shoulderL[0] - 30, g, bd.shoulderL[0] - 22, 36, wood, 6));
      over.push(`<circle cx="${f(bd.shoulderL[0] - 22)}" cy="30" r="26" fill="url(#orb)"/>`);
      over.push(`<circle cx="${f(bd.shoulderL[0] - 22)}" cy="30" r="9" fill="${glow}"/>`);
      over.push(
        `<path d="M${f(124 - 22)} ${f(bd.hip)} L${124 + 22} ${f(bd.hip)} L${124 + 30} ${g - 6} L${124 - 30} ${g - 6} Z" fill="none" stroke="${accent}" stroke-width="2" opacity="0.6"/>`,
      );
      break;
    }
    case 'archer': {
      const bd = body(116, g, build, head);
      sil.push(...bd.shapes);
      const hand = [bd.shoulderL[0] - 40, bd.shoulderL[1] + 2];
      sil.push(limb(bd.shoulderL, hand));
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 6, bd.shoulderR[1] + 2]));
      under.push(
        `<path d="M${f(hand[0] + 6)} ${f(hand[1] - 62)} Q${f(hand[0] - 40)} ${f(hand[1])} ${f(hand[0] + 6)} ${f(hand[1] + 62)}" fill="none" stroke="${wood}" stroke-width="6" stroke-linecap="round"/>`,
      );
      over.push(line(hand[0] + 6, hand[1] - 62, bd.shoulderR[0] + 6, bd.shoulderR[1] + 2, metal, 1.5));
      over.push(line(bd.shoulderR[0] + 6, bd.shoulderR[1] + 2, hand[0] + 6, hand[1] + 62, metal, 1.5));
      over.push(line(bd.shoulderR[0] + 8, bd.shoulderR[1] + 2, hand[0] - 22, hand[1], metal, 3));
      over.push(`<path d="M${f(hand[0] - 22)} ${f(hand[1])} l10 -6 l0 12 Z" fill="${metal}"/>`);
      // quiver
      sil.push(`<path d="M${f(bd.shoulderR[0] + 2)} ${f(bd.shoulderR[1] - 14)} l14 -6 l10 52 l-14 6 Z"/>`);
      over.push(line(bd.shoulderR[0] + 9, bd.shoulderR[1] - 17, bd.shoulderR[0] + 4, bd.shoulderR[1] - 32, accent, 3));
      over.push(line(bd.shoulderR[0] + 14, bd.shoulderR[1] - 19, bd.shoulderR[0] + 13, bd.shoulderR[1] - 34, accent, 3));
      break;
    }
    case 'paladin': {
      const bd = body(128, g, build === 'stout' ? 'normal' : build === 'gaunt' ? 'normal' : build, 'helm');
      under.push(`<circle cx="128" cy="${f(bd.headY)}" r="34" fill="url(#halo)"/>`);
      sil.push(...bd.shapes);
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 18, bd.shoulderR[1] - 24], 11));
      sil.push(kiteShield(bd.shoulderL[0] - 8, bd.shoulderL[1] + 44, 46, 70));
      over.push(line(bd.shoulderR[0] + 18, bd.shoulderR[1] - 24, bd.shoulderR[0] + 38, 22, metal, 6));
      over.push(
        `<rect x="${f(bd.shoulderR[0] + 26)}" y="10" width="28" height="22" rx="3" transform="rotate(45 ${f(bd.shoulderR[0] + 40)} 21)" fill="${metal}"/>`,
      );
      over.push(
        `<path d="M${f(bd.shoulderL[0] - 11)} ${f(bd.shoulderL[1] + 20)} h6 v14 h12 v6 h-12 v24 h-6 v-24 h-12 v-6 h12 Z" fill="${accent}"/>`,
      );
      break;
    }
    case 'berserker': {
      const bd = body(128, g, 'stout', 'horns');
      sil.push(...bd.shapes);
      const l = [bd.shoulderL[0] - 26, bd.shoulderL[1] - 40];
      const r = [bd.shoulderR[0] + 26, bd.shoulderR[1] - 40];
      sil.push(limb(bd.shoulderL, l, 12), limb(bd.shoulderR, r, 12));
      for (const [x, y, dir] of [
        [...l, -1],
        [...r, 1],
      ]) {
        over.push(line(x, y + 14, x + dir * 6, y - 36, wood, 5));
        over.push(
          `<path d="M${f(x + dir * 4)} ${f(y - 36)} q${f(dir * 28)} -4 ${f(dir * 26)} 24 q${f(dir * -12)} -8 ${f(dir * -24)} 4 Z" fill="${metal}"/>`,
        );
      }
      over.push(
        `<path d="M${f(128 - 12)} ${f(bd.headY + 6)} L${128} ${f(bd.headY + 40)} L${128 + 12} ${f(bd.headY + 6)} Z" fill="${accent}" opacity="0.8"/>`,
      );
      break;
    }
    case 'heavy-infantry': {
      const bd = body(130, g, 'broad', head);
      sil.push(...bd.shapes);
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 28, bd.shoulderR[1] - 30], 13));
      sil.push(`<rect x="${f(bd.shoulderL[0] - 40)}" y="${f(bd.shoulderL[1] - 4)}" width="50" height="92" rx="6"/>`);
      over.push(line(bd.shoulderR[0] + 28, bd.shoulderR[1] - 14, bd.shoulderR[0] + 34, bd.shoulderR[1] - 82, wood, 6));
      over.push(`<path d="M${f(bd.shoulderR[0] + 34)} ${f(bd.shoulderR[1] - 84)} q32 6 30 40 q-16 -14 -32 -10 Z" fill="${metal}"/>`);
      over.push(
        `<path d="M${f(bd.shoulderL[0] - 34)} ${f(bd.shoulderL[1] + 8)} h38 M${f(bd.shoulderL[0] - 34)} ${f(bd.shoulderL[1] + 40)} h38 M${f(bd.shoulderL[0] - 34)} ${f(bd.shoulderL[1] + 72)} h38" stroke="${accent}" stroke-width="4"/>`,
      );
      break;
    }
    case 'bolt-thrower': {
      // a light field ballista, seen from the side, with its crewman at the winch
      const bd = body(58, g, 'tall', head);
      sil.push(...bd.shapes);
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 30, bd.shoulderR[1] + 22], 9));
      sil.push(limb(bd.shoulderL, [bd.shoulderL[0] + 30, bd.shoulderL[1] + 30], 9));
      sil.push(`<path d="M96 ${g - 44} L214 ${g - 44} L210 ${g - 26} L100 ${g - 26} Z"/>`);
      sil.push(`<path d="M112 ${g - 44} L150 ${g - 88} L162 ${g - 88} L200 ${g - 44} Z"/>`);
      sil.push(`<path d="M92 ${g - 80} L236 ${g - 112} L240 ${g - 98} L96 ${g - 66} Z"/>`);
      sil.push(`<circle cx="120" cy="${g - 18}" r="18"/>`, `<circle cx="192" cy="${g - 18}" r="18"/>`);
      over.push(
        `<path d="M220 ${g - 170} Q190 ${g - 104} 230 ${g - 40}" fill="none" stroke="${wood}" stroke-width="7" stroke-linecap="round"/>`,
      );
      over.push(line(220, g - 170, 124, g - 84, metal, 1.5), line(124, g - 84, 230, g - 40, metal, 1.5));
      over.push(line(122, g - 84, 238, g - 110, metal, 3.5));
      over.push(`<path d="M246 ${g - 112} l-14 -6 l2 12 Z" fill="${metal}"/>`);
      over.push(`<circle cx="104" cy="${g - 72}" r="7" fill="none" stroke="${accent}" stroke-width="3"/>`);
      over.push(
        `<circle cx="120" cy="${g - 18}" r="7" fill="none" stroke="${accent}" stroke-width="3"/>`,
        `<circle cx="192" cy="${g - 18}" r="7" fill="none" stroke="${accent}" stroke-width="3"/>`,
      );
      break;
    }
    case 'komodo': {
      sil.push(...lizard(128, g));
      const bd = body(118, g - 12, 'normal', 'fins');
      sil.push(...bd.shapes.slice(0, 2), ...bd.shapes.slice(5));
      sil.push(limb([110, bd.hip - 4], [100, bd.hip + 26], 12));
      sil.push(limb(bd.shoulderR, [bd.shoulderR[0] + 26, bd.shoulderR[1] - 6]));
      over.push(line(bd.shoulderR[0] + 8, bd.shoulderR[1] + 30, bd.shoulderR[0] + 40, bd.shoulderR[1] - 64, metal, 4));
      over.push(
        `<path d="M${f(bd.shoulderR[0] + 40)} ${f(bd.shoulderR[1] - 64)} l-10 2 l6 -22 l10 18 Z M${f(bd.shoulderR[0] + 36)} ${f(bd.shoulderR[1] - 58)} l-12 -8 M${f(bd.shoulderR[0] + 42)} ${f(bd.shoulderR[1] - 56)} l12 -8" fill="${metal}" stroke="${metal}" stroke-width="3"/>`,
      );
      over.push(`<circle cx="${128 + 88}" cy="${g - 52}" r="3" fill="${glow}"/>`);
      break;
    }
    default:
      throw new Error(`no drawing for unit ${unit}`);
  }
  return { sil, over, under };
}

function sigil(kind, accent) {
  const c = 128;
  const y = 112;
  const st = `fill="none" stroke="${accent}" stroke-width="6" stroke-linejoin="round" stroke-linecap="round"`;
  switch (kind) {
    case 'skull':
      return `<path d="M${c - 46} ${y} a46 46 0 1 1 92 0 v24 h-18 v18 h-56 v-18 h-18 Z" ${st}/><circle cx="${c - 18}" cy="${y + 2}" r="12" ${st}/><circle cx="${c + 18}" cy="${y + 2}" r="12" ${st}/>`;
    case 'axes':
      return `<path d="M${c - 60} ${y - 60} L${c + 60} ${y + 60} M${c + 60} ${y - 60} L${c - 60} ${y + 60}" ${st}/><path d="M${c - 70} ${y - 40} q-10 -30 20 -40 M${c + 70} ${y - 40} q10 -30 -20 -40" ${st}/>`;
    case 'star':
      return `<path d="M${c} ${y - 70} L${c + 16} ${y - 16} L${c + 70} ${y} L${c + 16} ${y + 16} L${c} ${y + 70} L${c - 16} ${y + 16} L${c - 70} ${y} L${c - 16} ${y - 16} Z" ${st}/>`;
    case 'moon':
      return `<path d="M${c + 20} ${y - 66} a68 68 0 1 0 0 132 a52 52 0 1 1 0 -132 Z" ${st}/>`;
    case 'cross':
      return `<path d="M${c - 14} ${y - 70} h28 v52 h52 v28 h-52 v62 h-28 v-62 h-52 v-28 h52 Z" ${st}/>`;
    case 'mountain':
      return `<path d="M${c - 80} ${y + 50} L${c - 24} ${y - 40} L${c + 4} ${y} L${c + 30} ${y - 60} L${c + 86} ${y + 50} Z" ${st}/>`;
    case 'drum':
      return `<ellipse cx="${c}" cy="${y - 30}" rx="56" ry="18" ${st}/><path d="M${c - 56} ${y - 30} v70 a56 18 0 0 0 112 0 v-70" ${st}/><path d="M${c - 56} ${y - 20} L${c - 20} ${y + 50} L${c + 20} ${y - 12} L${c + 56} ${y + 50}" ${st}/>`;
    case 'leaf':
      return `<path d="M${c} ${y + 72} Q${c - 70} ${y} ${c} ${y - 72} Q${c + 70} ${y} ${c} ${y + 72} Z M${c} ${y + 72} L${c} ${y - 50} M${c} ${y} l-26 -20 M${c} ${y + 24} l26 -20" ${st}/>`;
    case 'wave':
      return `<path d="M${c - 80} ${y + 10} q20 -40 40 0 t40 0 t40 0 t40 0 M${c - 80} ${y + 40} q20 -40 40 0 t40 0 t40 0 t40 0 M${c - 50} ${y - 30} q30 -50 70 -20" ${st}/>`;
    default:
      return '';
  }
}

function portraitSvg(factionId, unit) {
  const faction = factions[factionId];
  const { accent } = faction;
  const dark = '#0c1012';
  const bgTop = mix(dark, accent, 0.42);
  const bgMid = mix(dark, accent, 0.16);
  const { sil, over, under } = unitArt(unit, faction);
  const eyes = faction.eyes && !['bolt-thrower'].includes(unit);
  const random = rng(seedOf(`${factionId}/${unit}`));
  const motes = Array.from({ length: 14 }, () => {
    const x = 16 + random() * 224;
    const y = 16 + random() * 150;
    const r = 0.8 + random() * 1.8;
    return `<circle cx="${f(x)}" cy="${f(y)}" r="${f(r)}" fill="${mix(accent, '#ffffff', 0.4)}" opacity="${f(0.25 + random() * 0.45)}"/>`;
  }).join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <radialGradient id="bg" cx="50%" cy="30%" r="75%">
      <stop offset="0" stop-color="${bgTop}"/>
      <stop offset="0.55" stop-color="${bgMid}"/>
      <stop offset="1" stop-color="${dark}"/>
    </radialGradient>
    <linearGradient id="rim" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="${mix(accent, '#ffffff', 0.2)}" stop-opacity="0.55"/>
      <stop offset="0.45" stop-color="${accent}" stop-opacity="0.12"/>
      <stop offset="1" stop-color="${accent}" stop-opacity="0"/>
    </linearGradient>
    <radialGradient id="orb">
      <stop offset="0" stop-color="${mix(accent, '#ffffff', 0.5)}" stop-opacity="0.95"/>
      <stop offset="1" stop-color="${accent}" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="halo">
      <stop offset="0.55" stop-color="${accent}" stop-opacity="0.55"/>
      <stop offset="1" stop-color="${accent}" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="${mix(dark, accent, 0.1)}" stop-opacity="0"/>
      <stop offset="1" stop-color="${dark}" stop-opacity="0.9"/>
    </linearGradient>
    <g id="fig">${sil.join('')}</g>
    <clipPath id="figclip"><use xlink:href="#fig"/></clipPath>
  </defs>
  <rect width="256" height="256" fill="url(#bg)"/>
  <g opacity="0.13">${sigil(faction.sigil, accent)}</g>
  ${motes}
  <rect y="176" width="256" height="80" fill="url(#floor)"/>
  <ellipse cx="128" cy="228" rx="96" ry="12" fill="#000" opacity="0.45"/>
  ${under.join('')}
  <use xlink:href="#fig" fill="${accent}" stroke="${accent}" stroke-width="7" stroke-linejoin="round"/>
  <use xlink:href="#fig" fill="#11171a"/>
  <rect width="256" height="256" fill="url(#rim)" clip-path="url(#figclip)"/>
  ${over.join('')}
  ${eyes ? eyesFor(unit, accent) : ''}
  <rect x="3" y="3" width="250" height="250" rx="14" fill="none" stroke="${accent}" stroke-opacity="0.55" stroke-width="3"/>
  <rect x="9" y="9" width="238" height="238" rx="10" fill="none" stroke="#ffffff" stroke-opacity="0.06" stroke-width="2"/>
</svg>`;
}

// Glowing eyes for the factions that have them, placed on the rider or the standing figure.
function eyesFor(unit, accent) {
  const glow = mix(accent, '#ffffff', 0.45);
  const spots = {
    spearman: [122, 0],
    archer: [116, 0],
    mage: [124, 0],
    paladin: [128, 0],
    berserker: [128, 0],
    'heavy-infantry': [130, 0],
    knight: [112, 22],
    komodo: [118, 12],
  };
  const spot = spots[unit];
  if (!spot) return '';
  const [cx, lift] = spot;
  // head centre matches body(): ground 226 minus the build's height plus the head radius
  const y = 226 - lift - 150 + 14 + 1;
  return `<circle cx="${cx - 5}" cy="${y}" r="2.6" fill="${glow}"/><circle cx="${cx + 5}" cy="${y}" r="2.6" fill="${glow}"/>`;
}

// ----- splash pictures -------------------------------------------------------------------------

function hills(random, width, base, amplitude, color, opacity = 1) {
  let d = `M0 ${base}`;
  const steps = 12;
  for (let i = 0; i <= steps; i += 1) {
    const x = (width / steps) * i;
    const y = base - amplitude * (0.4 + random() * 0.6);
    d += ` Q${f(x - width / steps / 2)} ${f(y - amplitude * 0.3)} ${f(x)} ${f(y)}`;
  }
  return `<path d="${d} L${width} 540 L0 540 Z" fill="${color}" opacity="${opacity}"/>`;
}

function trees(random, count, xMin, xMax, base, size, color) {
  let out = '';
  for (let i = 0; i < count; i += 1) {
    const x = xMin + random() * (xMax - xMin);
    const h = size * (0.7 + random() * 0.6);
    const y = base + random() * size * 0.4;
    out += `<path d="M${f(x)} ${f(y - h)} L${f(x + h * 0.32)} ${f(y - h * 0.45)} L${f(x + h * 0.18)} ${f(y - h * 0.45)} L${f(x + h * 0.4)} ${f(y)} L${f(x - h * 0.4)} ${f(y)} L${f(x - h * 0.18)} ${f(y - h * 0.45)} L${f(x - h * 0.32)} ${f(y - h * 0.45)} Z" fill="${color}"/>`;
  }
  return out;
}

function banners(random, count, xMin, xMax, base, color, flagColor) {
  let out = '';
  for (let i = 0; i < count; i += 1) {
    const x = xMin + random() * (xMax - xMin);
    const h = 30 + random() * 26;
    out += `<line x1="${f(x)}" y1="${f(base)}" x2="${f(x)}" y2="${f(base - h)}" stroke="${color}" stroke-width="2"/>`;
    out += `<path d="M${f(x)} ${f(base - h)} l16 4 l-4 6 l4 6 l-16 2 Z" fill="${flagColor}"/>`;
  }
  return out;
}

function soldiers(random, count, xMin, xMax, base, color, spearColor) {
  let out = '';
  for (let i = 0; i < count; i += 1) {
    const x = xMin + (i / count) * (xMax - xMin) + random() * 6;
    const y = base + random() * 6;
    const s = 0.8 + random() * 0.3;
    out += `<circle cx="${f(x)}" cy="${f(y - 20 * s)}" r="${f(3.4 * s)}" fill="${color}"/><path d="M${f(x - 5 * s)} ${f(y - 16 * s)} h${f(10 * s)} l2 ${f(16 * s)} h${f(-14 * s)} Z" fill="${color}"/>`;
    if (random() > 0.4)
      out += `<line x1="${f(x + 6 * s)}" y1="${f(y)}" x2="${f(x + 8 * s)}" y2="${f(y - 38 * s)}" stroke="${spearColor}" stroke-width="1.2"/>`;
  }
  return out;
}

function stars(random, count, height) {
  let out = '';
  for (let i = 0; i < count; i += 1) {
    out += `<circle cx="${f(random() * 960)}" cy="${f(random() * height)}" r="${f(0.5 + random() * 1.2)}" fill="#f4efe0" opacity="${f(0.3 + random() * 0.6)}"/>`;
  }
  return out;
}

function seated(x, base, scale, color, rim, flip = 1) {
  const s = scale;
  return `<g transform="translate(${x} ${base}) scale(${flip * s} ${s})">
    <circle cx="0" cy="-62" r="11" fill="${color}" stroke="${rim}" stroke-width="2"/>
    <path d="M-16 -48 Q0 -56 16 -48 L18 -14 L-18 -14 Z" fill="${color}" stroke="${rim}" stroke-width="2"/>
    <path d="M-18 -16 L26 -16 L30 0 L-20 0 Z" fill="${color}" stroke="${rim}" stroke-width="2"/>
    <path d="M12 -42 L34 -30 L32 -24 L10 -34 Z" fill="${color}" stroke="${rim}" stroke-width="2"/>
  </g>`;
}

function forestBasin() {
  const random = rng(seedOf('forest-basin'));
  return `<svg xmlns="http://www.w3.org/2000/svg" width="960" height="540" viewBox="0 0 960 540">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#10202a"/><stop offset="0.3" stop-color="#2c4a45"/><stop offset="0.47" stop-color="#a88655"/><stop offset="0.6" stop-color="#e2bd78"/>
    </linearGradient>
    <radialGradient id="sun" cx="62%" cy="58%" r="30%"><stop offset="0" stop-color="#ffe6a8" stop-opacity="0.9"/><stop offset="1" stop-color="#ffe6a8" stop-opacity="0"/></radialGradient>
    <linearGradient id="fade" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#0c1311" stop-opacity="0"/><stop offset="1" stop-color="#0c1311" stop-opacity="0.75"/></linearGradient>
    <linearGradient id="river" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#e9cb8b"/><stop offset="1" stop-color="#46685e"/></linearGradient>
  </defs>
  <rect width="960" height="540" fill="url(#sky)"/>
  <rect width="960" height="540" fill="url(#sun)"/>
  ${hills(random, 960, 300, 90, '#40584f', 0.75)}
  ${hills(random, 960, 330, 60, '#2c4239', 0.9)}
  ${trees(random, 70, -20, 980, 352, 44, '#1f3129')}
  <path d="M0 380 Q240 340 480 372 T960 360 L960 540 L0 540 Z" fill="#22372d"/>
  <path d="M420 372 Q520 392 560 430 Q600 480 540 540 L700 540 Q660 470 620 430 Q580 392 600 370 Z" fill="url(#river)" opacity="0.85"/>
  ${soldiers(random, 34, 90, 380, 402, '#101a15', '#c9b68c')}
  ${banners(random, 6, 100, 360, 402, '#101a15', '#6dc7d7')}
  ${soldiers(random, 34, 640, 900, 396, '#101a15', '#c9b68c')}
  ${banners(random, 6, 650, 890, 396, '#101a15', '#d58a54')}
  ${trees(random, 16, -40, 260, 500, 120, '#0f1a15')}
  ${trees(random, 14, 760, 1000, 500, 130, '#0f1a15')}
  <rect y="380" width="960" height="160" fill="url(#fade)"/>
</svg>`;
}

function campfire() {
  const random = rng(seedOf('campfire'));
  const fireRim = '#f0a95a';
  return `<svg xmlns="http://www.w3.org/2000/svg" width="960" height="540" viewBox="0 0 960 540">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#0a0f19"/><stop offset="1" stop-color="#1d2a33"/></linearGradient>
    <radialGradient id="glow" cx="50%" cy="74%" r="46%"><stop offset="0" stop-color="#ffb861" stop-opacity="0.75"/><stop offset="0.5" stop-color="#c56a2b" stop-opacity="0.25"/><stop offset="1" stop-color="#c56a2b" stop-opacity="0"/></radialGradient>
    <radialGradient id="flame" cx="50%" cy="80%" r="60%"><stop offset="0" stop-color="#fff1c2"/><stop offset="0.45" stop-color="#ffb04a"/><stop offset="1" stop-color="#d9541e"/></radialGradient>
  </defs>
  <rect width="960" height="540" fill="url(#sky)"/>
  ${stars(random, 120, 260)}
  <circle cx="790" cy="90" r="34" fill="#f1ead2" opacity="0.85"/>
  ${hills(random, 960, 330, 60, '#15202a', 1)}
  ${trees(random, 40, -20, 980, 348, 50, '#0e161d')}
  <path d="M0 390 Q480 360 960 390 L960 540 L0 540 Z" fill="#1a1f1c"/>
  <path d="M140 390 L210 300 L280 390 Z" fill="#2b2a33" stroke="#d7bd73" stroke-opacity="0.4" stroke-width="2"/>
  <path d="M700 392 L770 296 L850 392 Z" fill="#26302c" stroke="#74c69d" stroke-opacity="0.4" stroke-width="2"/>
  <rect width="960" height="540" fill="url(#glow)"/>
  ${seated(330, 430, 1.25, '#14181b', '#d7bd73')}
  ${seated(395, 470, 1.4, '#14181b', '#c98f62')}
  ${seated(630, 430, 1.3, '#14181b', '#9f8cff', -1)}
  ${seated(565, 472, 1.45, '#14181b', '#8fcb67', -1)}
  ${seated(480, 404, 1.05, '#14181b', '#6dc7d7')}
  <path d="M440 470 L520 450 M440 450 L520 472" stroke="#3b2a1d" stroke-width="10" stroke-linecap="round"/>
  <path d="M480 372 Q452 420 462 450 Q470 468 480 468 Q494 468 500 448 Q510 418 480 372 Z" fill="url(#flame)"/>
  <path d="M470 408 Q458 432 468 452 L490 452 Q498 430 484 410 Q482 428 476 430 Z" fill="#fff4cf" opacity="0.85"/>
  ${Array.from({ length: 18 }, () => `<circle cx="${f(440 + random() * 80)}" cy="${f(260 + random() * 120)}" r="${f(1 + random() * 1.5)}" fill="${fireRim}" opacity="${f(0.4 + random() * 0.5)}"/>`).join('')}
</svg>`;
}

function signals() {
  const random = rng(seedOf('signals'));
  const smoke = (x, base, h) =>
    `<path d="M${x} ${base} q-20 -${h * 0.25} 0 -${h * 0.5} t0 -${h * 0.5}" fill="none" stroke="#c7c9c4" stroke-opacity="0.35" stroke-width="26" stroke-linecap="round"/>` +
    `<path d="M${x} ${base} q-14 -${h * 0.25} 0 -${h * 0.5} t0 -${h * 0.5}" fill="none" stroke="#e5e4dc" stroke-opacity="0.35" stroke-width="12" stroke-linecap="round"/>`;
  const flag = (x, base, color) =>
    `<line x1="${x}" y1="${base}" x2="${x}" y2="${base - 120}" stroke="#1a1c1d" stroke-width="4"/><path d="M${x} ${base - 120} q30 -8 60 6 q-10 14 0 30 q-30 -10 -60 -4 Z" fill="${color}"/>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="960" height="540" viewBox="0 0 960 540">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1b2a36"/><stop offset="0.6" stop-color="#5d6f78"/><stop offset="1" stop-color="#b8a47e"/></linearGradient>
  </defs>
  <rect width="960" height="540" fill="url(#sky)"/>
  ${hills(random, 960, 320, 80, '#3d4a4f', 0.8)}
  ${smoke(210, 330, 220)}
  ${smoke(760, 300, 200)}
  ${hills(random, 960, 370, 50, '#2a3336', 1)}
  <path d="M0 420 Q480 380 960 420 L960 540 L0 540 Z" fill="#1a2022"/>
  ${flag(300, 430, '#9f8cff')}
  ${flag(640, 420, '#d58a54')}
  ${flag(860, 400, '#6dc7d7')}
  <g transform="translate(470 440)">
    <circle cx="0" cy="-96" r="14" fill="#111517"/>
    <path d="M-24 -78 Q0 -86 24 -78 L18 -30 L-18 -30 Z" fill="#111517"/>
    <path d="M-14 -30 L-20 0 L-6 0 L0 -26 L6 0 L20 0 L14 -30 Z" fill="#111517"/>
    <path d="M14 -90 L62 -120 Q74 -126 76 -112 L70 -108 L20 -80 Z" fill="#d7bd73"/>
    <path d="M60 -128 Q90 -130 84 -100 Q78 -110 64 -112 Z" fill="#e9d49a"/>
  </g>
  <g transform="translate(150 470)">
    <circle cx="0" cy="-70" r="10" fill="#111517"/>
    <path d="M-10 -58 L12 -56 L18 -24 L34 0 L22 0 L6 -20 L-8 0 L-22 0 L-8 -28 Z" fill="#111517"/>
    <path d="M10 -54 L34 -44 L30 -38 L8 -46 Z" fill="#111517"/>
  </g>
  ${soldiers(random, 26, 560, 900, 470, '#0e1213', '#9aa4a6')}
</svg>`;
}

function hero() {
  const random = rng(seedOf('hero'));
  return `<svg xmlns="http://www.w3.org/2000/svg" width="960" height="540" viewBox="0 0 960 540">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#13202b"/><stop offset="0.55" stop-color="#385247"/><stop offset="1" stop-color="#a7b07a"/></linearGradient>
    <linearGradient id="fade" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#0c1210" stop-opacity="0"/><stop offset="1" stop-color="#0c1210" stop-opacity="0.75"/></linearGradient>
    <radialGradient id="dawn" cx="30%" cy="62%" r="40%"><stop offset="0" stop-color="#f6d79a" stop-opacity="0.8"/><stop offset="1" stop-color="#f6d79a" stop-opacity="0"/></radialGradient>
  </defs>
  <rect width="960" height="540" fill="url(#sky)"/>
  <rect width="960" height="540" fill="url(#dawn)"/>
  ${hills(random, 960, 290, 100, '#45604f', 0.7)}
  <g fill="#22312a">
    <path d="M610 250 h20 v-40 l10 -14 l10 14 v40 h16 v-60 l12 -16 l12 16 v60 h20 v-30 l10 -12 l10 12 v30 h20 v80 h-150 Z"/>
  </g>
  ${hills(random, 960, 340, 60, '#2d4035', 1)}
  ${trees(random, 40, -20, 980, 360, 40, '#1c2a23')}
  <path d="M0 400 Q480 370 960 400 L960 540 L0 540 Z" fill="#1a2620"/>
  ${soldiers(random, 40, 60, 460, 452, '#0f1713', '#cbbf96')}
  ${banners(random, 8, 80, 440, 452, '#0f1713', '#74b087')}
  ${soldiers(random, 36, 520, 920, 446, '#0f1713', '#cbbf96')}
  ${banners(random, 7, 540, 900, 446, '#0f1713', '#d7bd73')}
  <rect y="400" width="960" height="140" fill="url(#fade)"/>
</svg>`;
}

// ----- output ----------------------------------------------------------------------------------

function writePng(path, svg, width) {
  const png = new Resvg(svg, { font: { loadSystemFonts: false }, shapeRendering: 2, fitTo: { mode: 'width', value: width } })
    .render()
    .asPng();
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, png);
  return png.length;
}

// Twice the largest size a card shows them at, so they stay sharp on high-density screens.
const PortraitSize = 192;
let total = 0;
let count = 0;
for (const [factionId, faction] of Object.entries(factions)) {
  for (const unit of faction.units) {
    total += writePng(join(assets, 'shop', factionId, `${unit}.png`), portraitSvg(factionId, unit), PortraitSize);
    count += 1;
  }
}
const splashes = {
  'korva-loading-forest-basin.png': forestBasin(),
  'friends-campfire-splash.png': campfire(),
  'chat-signals-splash.png': signals(),
  'korva-hero.png': hero(),
};
for (const [name, svg] of Object.entries(splashes)) {
  total += writePng(join(assets, name), svg, 960);
  count += 1;
}
console.log(`wrote ${count} pictures, ${(total / 1024).toFixed(0)} KiB`);
