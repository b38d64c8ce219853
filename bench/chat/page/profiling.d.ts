// The profiling build of react-dom has the client's API.
declare module 'react-dom/profiling' {
  export * from 'react-dom/client';
}
