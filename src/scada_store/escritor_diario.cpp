// Daily file writer: filled in with the store.
