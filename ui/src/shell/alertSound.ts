// A short two-note chime made by the page itself, so no sound file ships with the launcher.
let context: AudioContext | undefined;

export function playAlertSound(): void {
  const Audio = typeof window === 'undefined' ? undefined : window.AudioContext;
  if (!Audio) return;
  try {
    context ??= new Audio();
    const start = context.currentTime;
    for (const [offset, frequency] of [
      [0, 880],
      [0.16, 1175],
    ] as const) {
      const tone = context.createOscillator();
      const gain = context.createGain();
      tone.type = 'sine';
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.0001, start + offset);
      gain.gain.exponentialRampToValueAtTime(0.2, start + offset + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + offset + 0.3);
      tone.connect(gain).connect(context.destination);
      tone.start(start + offset);
      tone.stop(start + offset + 0.32);
    }
  } catch {
    // A page without sound output still gets the other alerts.
  }
}
