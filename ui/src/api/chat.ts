import { call } from './client';

export const listChatThreads = () => call('listChatThreads');

export const openDirectThread = (userId: string) => call('openDirectThread', { body: { userId } });

export const listMessages = (threadId: string) => call('listMessages', { params: { threadId } });

export const postMessage = (threadId: string, body: string) => call('postMessage', { params: { threadId }, body: { body } });
