import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { definirTransport } from '../pont/pont';
import { usePreference } from './preferences';

afterEach(() => definirTransport(null));

describe('usePreference', () => {
  it("une lecture lente ne remet pas l'ancienne valeur après un choix de l'utilisateur", async () => {
    let repondreLecture: (texte: string) => void = () => {};
    definirTransport({
      envoyer: (texte) => {
        const { commande } = JSON.parse(texte);
        if (commande === 'preferences.lire') return new Promise((r) => (repondreLecture = r));
        return Promise.resolve(JSON.stringify({ ok: null }));
      },
    });
    const { result } = renderHook(() => usePreference('theme', 'light'));
    await act(async () => {
      await result.current[1]('dark');
    });
    expect(result.current[0]).toBe('dark');
    await act(async () => repondreLecture(JSON.stringify({ ok: 'light' })));
    await waitFor(() => expect(result.current[2].loading).toBe(false));
    expect(result.current[0]).toBe('dark');
  });

  it('prend la valeur lue quand rien ne l’a précédée', async () => {
    definirTransport({ envoyer: async () => JSON.stringify({ ok: 'dark' }) });
    const { result } = renderHook(() => usePreference('theme', 'light'));
    await waitFor(() => expect(result.current[0]).toBe('dark'));
  });
});
