import { factionLabel } from '../../model/factions';
import type { Faction, Lobby } from '../../model/records';

const Teams = [
  { team: 0, label: 'Team A' },
  { team: 1, label: 'Team B' },
] as const;

export const OpenSlotText = 'Open slot';

// Members not yet placed on a team are left out; the seats still free in a team are drawn as open slots.
export function TeamsPanel({ lobby, factions }: { lobby: Lobby; factions: readonly Faction[] }) {
  return (
    <div className="teams">
      {Teams.map(({ team, label }) => {
        const members = lobby.members.filter((member) => member.team === team);
        const open = Math.max(0, lobby.size - members.length);
        return (
          <section key={team} className="team" aria-label={label}>
            <h3>{label}</h3>
            <ul>
              {members.map((member) => (
                <li key={member.userId}>
                  <strong>{member.displayName}</strong>
                  <small>
                    {member.factionId ? factionLabel(factions, member.factionId) : 'No faction'} · {member.ready ? 'Ready' : 'Not ready'}
                  </small>
                </li>
              ))}
              {Array.from({ length: open }, (_, seat) => (
                <li key={`open-${seat}`} className="open-slot">
                  <span>{OpenSlotText}</span>
                </li>
              ))}
            </ul>
          </section>
        );
      })}
    </div>
  );
}
