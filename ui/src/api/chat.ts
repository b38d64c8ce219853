import { CHAT_THREADS_PAGE } from '@korva/contracts';
import { call } from './client';

// One page, the threads the chat screen lists: the global thread, lobbies, then the newest direct messages.
export const listChatThreads = (limit = CHAT_THREADS_PAGE) => call('listChatThreads', { query: `?limit=${limit}` });

export const openDirectThread = (userId: string) => call('openDirectThread', { body: { userId } });

export const listMessages = (threadId: string) => call('listMessages', { params: { threadId } });

export const postMessage = (threadId: string, body: string) => call('postMessage', { params: { threadId }, body: { body } });
