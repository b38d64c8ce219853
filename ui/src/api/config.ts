// Build settings; the development defaults point at the stand-in service on this machine.
export const ServiceBaseUrl: string = import.meta.env.VITE_SERVICE_BASE_URL || 'http://127.0.0.1:8790/api';
