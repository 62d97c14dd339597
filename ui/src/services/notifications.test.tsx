import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotificationsProvider, useNotifier, type Notification } from './notifications';

let notifier: (n: Omit<Notification, 'id'>) => void = () => {};
function Capteur() {
  notifier = useNotifier();
  return null;
}
const titres = () =>
  [...document.querySelectorAll('[data-slot=notification]')].map((n) => n.querySelector('.font-medium')?.textContent);

describe('notifications', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <NotificationsProvider>
        <Capteur />
      </NotificationsProvider>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it('garde les trois plus récentes et efface chacune 4,5 s après sa publication', () => {
    act(() => notifier({ ton: 'succes', titre: 'a' }));
    act(() => vi.advanceTimersByTime(1000));
    act(() => ['b', 'c', 'd'].forEach((titre) => notifier({ ton: 'info', titre })));
    expect(titres()).toEqual(['b', 'c', 'd']);
    // Le minuteur de « a », poussée dehors, ne retire personne d'autre.
    act(() => vi.advanceTimersByTime(3500));
    expect(titres()).toEqual(['b', 'c', 'd']);
    act(() => vi.advanceTimersByTime(1000));
    expect(titres()).toEqual([]);
  });

  it('une erreur reste jusqu’à sa fermeture ou trois plus récentes', () => {
    act(() => notifier({ ton: 'erreur', titre: 'e', detail: '/chemin' }));
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByRole('alert')).toHaveTextContent('/chemin');
    act(() => notifier({ ton: 'succes', titre: 's' }));
    act(() => screen.getAllByRole('button', { name: 'Fermer' })[0].click());
    expect(titres()).toEqual(['s']);
  });

  it('hors de son fournisseur, publier ne fait rien', () => {
    let hors: ReturnType<typeof useNotifier> | undefined;
    function Hors() {
      hors = useNotifier();
      return null;
    }
    render(<Hors />);
    expect(() => hors!({ ton: 'info', titre: 'x' })).not.toThrow();
  });
});
