import { useRef } from 'react';
import type { KeyboardEvent, ReactNode } from 'react';

export interface TabOption<T extends string> {
  value: T;
  label: ReactNode;
}

interface TabListProps<T extends string> {
  label: string;
  options: readonly TabOption<T>[];
  value: T;
  onChange: (value: T) => void;
  className?: string;
  // The element the tabs switch, labelled by the tab id `${controls}-tab-${value}`.
  controls?: string;
}

const Moves: Record<string, (index: number, count: number) => number> = {
  ArrowRight: (index, count) => (index + 1) % count,
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowLeft: (index, count) => (index - 1 + count) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_index, count) => count - 1,
};

// Tabs with the usual keyboard: one tab stop, arrows (and Home/End) move and select.
export function TabList<T extends string>({ label, options, value, onChange, className = 'tabs', controls }: TabListProps<T>) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);

  function keyDown(event: KeyboardEvent<HTMLDivElement>) {
    const move = Moves[event.key];
    if (!move) return;
    event.preventDefault();
    const current = options.findIndex((option) => option.value === value);
    const next = move(Math.max(0, current), options.length);
    const option = options[next];
    if (!option) return;
    onChange(option.value);
    buttons.current[next]?.focus();
  }

  return (
    <div className={className} role="tablist" aria-label={label} onKeyDown={keyDown}>
      {options.map((option, index) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            ref={(element) => {
              buttons.current[index] = element;
            }}
            type="button"
            id={controls ? `${controls}-tab-${option.value}` : undefined}
            role="tab"
            aria-selected={selected}
            aria-controls={controls}
            tabIndex={selected ? 0 : -1}
            className={selected ? 'tab active' : 'tab'}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
