import { Zap } from 'lucide-react';
import type { PlayerProfile } from '../../model/records';
import { BusyButton } from '../../components/BusyButton';
import { lockedReason } from '../../model/progression';

interface QuickCreateButtonProps {
  quickCreate: (openRoom: boolean) => Promise<void>;
  profile: PlayerProfile | null;
  // From the browser the new room opens at once; the room itself just selects it.
  openRoom: boolean;
  primary?: boolean;
}

// Quick Create is a 1v1, so the 1v1 unlock gates it and its reason replaces the label.
export function QuickCreateButton({ quickCreate, profile, openRoom, primary = false }: QuickCreateButtonProps) {
  const locked = lockedReason(profile, 1);
  return (
    <BusyButton className={primary ? 'primary' : undefined} icon={Zap} disabled={locked !== undefined} run={() => quickCreate(openRoom)}>
      {locked ?? 'Quick Create'}
    </BusyButton>
  );
}
