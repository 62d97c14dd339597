// Accroche des tests de bout en bout : sous pilotage automatique seulement
// (navigator.webdriver, que le programme n'active qu'avec son interrupteur de
// test), les tests publient des actions d'écran, des notifications et des
// questions comme le feront les pages, avant que ces pages existent.
import { useEffect } from 'react';
import { usePublierActions, useSignalerAtelier } from './actions';
import { demanderConfirmation } from './confirmation';
import { useNotifier } from './notifications';

declare global {
  interface Window {
    __merivoEssai?: Record<string, unknown>;
  }
}

export function AccrocheEssais() {
  const publierActions = usePublierActions();
  const signalerAtelier = useSignalerAtelier();
  const notifier = useNotifier();
  useEffect(() => {
    if (!navigator.webdriver) return;
    window.__merivoEssai = { publierActions, signalerAtelier, notifier, demanderConfirmation };
    return () => {
      delete window.__merivoEssai;
    };
  }, [publierActions, signalerAtelier, notifier]);
  return null;
}
