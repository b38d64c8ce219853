import type { RequestBody } from '@korva/contracts';
import { call } from './client';

export const listLobbies = () => call('listLobbies');

export const createLobby = (lobby: RequestBody<'createLobby'>) => call('createLobby', { body: lobby });

export const joinLobby = (lobbyId: string) => call('joinLobby', { params: { lobbyId } });

export const updateLobbyMember = (lobbyId: string, changes: RequestBody<'updateLobbyMember'>) =>
  call('updateLobbyMember', { params: { lobbyId }, body: changes });

export const startLobby = (lobbyId: string, hostAddress: string) => call('startLobby', { params: { lobbyId }, body: { hostAddress } });

export const getLobbyLaunch = (lobbyId: string) => call('getLobbyLaunch', { params: { lobbyId } });
