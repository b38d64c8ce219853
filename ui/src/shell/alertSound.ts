// A short two-note chime made by the page itself, so no sound file ships with the launcher.
let context: AudioContext | undefined;

function audio(): AudioContext | undefined {
  const Audio = typeof window === 'undefined' ? undefined : window.AudioContext;
  if (!Audio) return undefined;
  context ??= new Audio();
  return context;
}

// Web views only let a page start sound after the player touched it: the first click or key opens the way
// for chimes that come later, while the window is in the background.
export function unlockAlertSound(): void {
  try {
    void audio()?.resume();
  } catch {
    // No sound output: the other alerts still work.
  }
}

export function playAlertSound(): void {
  try {
    const sound = audio();
    if (!sound) return;
    void sound.resume();
    const start = sound.currentTime;
    for (const [offset, frequency] of [
      [0, 880],
      [0.16, 1175],
    ] as const) {
      const tone = sound.createOscillator();
      const gain = sound.createGain();
      tone.type = 'sine';
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.0001, start + offset);
      gain.gain.exponentialRampToValueAtTime(0.2, start + offset + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + offset + 0.3);
      tone.connect(gain).connect(sound.destination);
      tone.start(start + offset);
      tone.stop(start + offset + 0.32);
    }
  } catch {
    // A page without sound output still gets the other alerts.
  }
}
