import { call } from './client';

export const searchUsers = (query: string) => call('searchUsers', { query: `?q=${encodeURIComponent(query)}` });

export const listFriends = () => call('listFriends');

export const sendFriendRequest = (addresseeId: string) => call('sendFriendRequest', { body: { addresseeId } });

export const acceptFriendRequest = (friendshipId: string) =>
  call('acceptFriendRequest', { params: { friendshipId }, body: { status: 'accepted' } });

export const deleteFriendship = (friendshipId: string) => call('deleteFriendship', { params: { friendshipId } });
