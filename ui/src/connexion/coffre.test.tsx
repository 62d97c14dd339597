import { act, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { coeurSimule } from '../../tests/coeur';
import { BearerTokenContextProvider, UnlockSessionContextProvider, useBearerToken, useUnlockSession, type JetonsAcces } from './coffre';

let jetons: JetonsAcces | null = null;
function Sonde() {
  jetons = useBearerToken();
  const { etat } = useUnlockSession();
  return <span data-testid="etat">{`${etat.phase} ${jetons.loading ? 'lecture' : 'lu'} ${jetons.cleAcces ? 'cle' : 'sans-cle'}`}</span>;
}
const monter = () =>
  render(
    <UnlockSessionContextProvider>
      <BearerTokenContextProvider>
        <Sonde />
      </BearerTokenContextProvider>
    </UnlockSessionContextProvider>,
  );

describe('session du coffre et clés', () => {
  it('une clé posée pendant la lecture de départ n’est pas écrasée par la valeur lue', async () => {
    let repondre: (j: unknown) => void = () => {};
    const coeur = coeurSimule({ 'coffre.jetons': () => new Promise((r) => (repondre = r)) });
    monter();
    await waitFor(() => expect(screen.getByTestId('etat')).toHaveTextContent('unlocked lecture sans-cle'));
    await act(() => jetons!.setToken('tavik_CLEPOSEEPENDANTLALECTURE'));
    act(() => repondre({ cleAcces: false, jetonCalage: false }));
    await waitFor(() => expect(screen.getByTestId('etat')).toHaveTextContent('unlocked lu cle'));
    expect(coeur.appelsDe('coffre.cleAcces.definir')).toEqual([{ valeur: 'tavik_CLEPOSEEPENDANTLALECTURE' }]);
  });

  it('une vérification qui échoue bascule en création, avec sa ligne de console', async () => {
    const console_ = vi.spyOn(console, 'error').mockImplementation(() => {});
    coeurSimule({ 'coffre.etat': () => Promise.reject(new Error('droits')) });
    monter();
    await waitFor(() => expect(screen.getByTestId('etat')).toHaveTextContent('init lu sans-cle'));
    expect(console_.mock.calls[0][0]).toBe('[UnlockSessionContext] boot failure, bascule en init:');
    console_.mockRestore();
  });

  it('hors de leur fournisseur, les deux crochets refusent avec leur message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const Hors = ({ crochet }: { crochet: () => unknown }) => (crochet(), null);
    expect(() => render(<Hors crochet={useUnlockSession} />)).toThrow(
      "useUnlockSession doit être consommé à l'intérieur de <UnlockSessionContextProvider>.",
    );
    expect(() => render(<Hors crochet={useBearerToken} />)).toThrow(
      "useBearerToken doit être consommé à l'intérieur de <BearerTokenContextProvider>.",
    );
    vi.restoreAllMocks();
  });
});
