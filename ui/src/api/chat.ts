import type { Answer } from '@korva/contracts';
import { jsonBody, request } from './client';

export const listChatThreads = () => request<Answer<'listChatThreads'>>('/chat/threads');

export const openDirectThread = (userId: string) =>
  request<Answer<'openDirectThread'>>('/chat/threads/dm', { method: 'POST', body: jsonBody({ userId }) });

export const listMessages = (threadId: string) =>
  request<Answer<'listMessages'>>(`/chat/threads/${encodeURIComponent(threadId)}/messages`);

export const postMessage = (threadId: string, body: string) =>
  request<Answer<'postMessage'>>(`/chat/threads/${encodeURIComponent(threadId)}/messages`, {
    method: 'POST',
    body: jsonBody({ body }),
  });
