// The updater binding is a separate script, fetched only when the player asks for an update.
export async function checkLauncherUpdate(setStatus: (text: string) => void): Promise<void> {
  try {
    const { checkForLauncherUpdate } = await import('../native/updater');
    const update = await checkForLauncherUpdate();
    if (!update) {
      setStatus('Launcher is current');
      return;
    }
    setStatus(`Installing launcher ${update.version}`);
    await update.install();
    setStatus('Launcher update installed. Restart Korva to finish.');
  } catch (failure) {
    setStatus(failure instanceof Error ? `Updater unavailable: ${failure.message}` : 'Updater unavailable in browser preview');
  }
}
