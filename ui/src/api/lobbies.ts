import type { Answer, RequestBody } from '@korva/contracts';
import { jsonBody, request } from './client';

export const listLobbies = () => request<Answer<'listLobbies'>>('/lobbies');

export const createLobby = (lobby: RequestBody<'createLobby'>) =>
  request<Answer<'createLobby'>>('/lobbies', { method: 'POST', body: jsonBody(lobby) });

export const joinLobby = (lobbyId: string) =>
  request<Answer<'joinLobby'>>(`/lobbies/${lobbyId}/join`, { method: 'POST' });

export const updateLobbyMember = (lobbyId: string, changes: RequestBody<'updateLobbyMember'>) =>
  request<Answer<'updateLobbyMember'>>(`/lobbies/${lobbyId}/members/me`, { method: 'PATCH', body: jsonBody(changes) });

export const startLobby = (lobbyId: string, hostAddress: string) =>
  request<Answer<'startLobby'>>(`/lobbies/${lobbyId}/start`, { method: 'POST', body: jsonBody({ hostAddress }) });

export const getLobbyLaunch = (lobbyId: string) => request<Answer<'getLobbyLaunch'>>(`/lobbies/${lobbyId}/launch`);
