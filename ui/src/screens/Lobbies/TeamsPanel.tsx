import { factionLabel } from '../../model/factions';
import type { Faction, Lobby } from '../../model/records';

const Teams = [
  { team: 0, label: 'Team A' },
  { team: 1, label: 'Team B' },
] as const;

// Members not yet placed on a team are left out.
export function TeamsPanel({ lobby, factions }: { lobby: Lobby; factions: readonly Faction[] }) {
  return (
    <div className="teams">
      {Teams.map(({ team, label }) => (
        <section key={team} className="team" aria-label={label}>
          <h3>{label}</h3>
          <ul>
            {lobby.members
              .filter((member) => member.team === team)
              .map((member) => (
                <li key={member.userId}>
                  <strong>{member.displayName}</strong>
                  <small>
                    {member.factionId ? factionLabel(factions, member.factionId) : 'No faction'} · {member.ready ? 'Ready' : 'Not ready'}
                  </small>
                </li>
              ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
