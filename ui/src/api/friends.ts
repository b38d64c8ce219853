import type { Answer } from '@korva/contracts';
import { jsonBody, request } from './client';

export const searchUsers = (query: string) =>
  request<Answer<'searchUsers'>>(`/users/search?q=${encodeURIComponent(query)}`);

export const listFriends = () => request<Answer<'listFriends'>>('/friends');

export const sendFriendRequest = (addresseeId: string) =>
  request<Answer<'sendFriendRequest'>>('/friends', { method: 'POST', body: jsonBody({ addresseeId }) });

// Friendship ids are the service's own and go into the path as they are.
export const acceptFriendRequest = (friendshipId: string) =>
  request<Answer<'acceptFriendRequest'>>(`/friends/${friendshipId}`, {
    method: 'PATCH',
    body: jsonBody({ status: 'accepted' }),
  });

export const deleteFriendship = (friendshipId: string) =>
  request<Answer<'deleteFriendship'>>(`/friends/${friendshipId}`, { method: 'DELETE' });
