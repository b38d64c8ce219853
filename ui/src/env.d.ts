/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_SERVICE_BASE_URL?: string;
  readonly VITE_DEFAULT_HOST_ENDPOINT?: string;
  readonly VITE_QUICK_TUNNEL_DOMAIN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
