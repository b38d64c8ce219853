import type { AuthUser } from '@korva/contracts';
import { listLobbies } from '../../api/lobbies';
import { getProfile } from '../../api/profile';
import type { Lobby, PlayerProfile } from '../../model/records';

export interface SignInSetters {
  setUserName: (name: string) => void;
  setUserId: (id: string) => void;
  setProfile: (profile: PlayerProfile | null) => void;
  setStatus: (text: string) => void;
  setSignedIn: (signedIn: boolean) => void;
  setLobbies: (lobbies: Lobby[]) => void;
}

// The shell switches views only once the profile is in hand; the lobby list may follow later.
export async function completeSignIn(user: AuthUser, setters: SignInSetters): Promise<void> {
  const profile = await getProfile();
  setters.setUserName(user.displayName);
  setters.setUserId(user.id);
  setters.setProfile(profile);
  // Status first: signing in starts the background install, whose own status should win.
  setters.setStatus(`Signed in as ${user.displayName}`);
  setters.setSignedIn(true);
  try {
    setters.setLobbies(await listLobbies());
  } catch {
    // The screen is gone by now; the shell's polling fills the list.
  }
}
