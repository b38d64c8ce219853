// One piece of server data as every place that shows it reads it: the last answer, kept while a reload runs or
// after one failed, and how the last load went.
export interface Query<T> {
  data: T | undefined;
  loading: boolean;
  failed: boolean;
  failure: unknown;
}
