import { render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { describe, expect, it } from 'vitest';
import { ActionsProvider, useActions, usePublierActions, useSignalerAtelier } from './actions';

describe('contexte des actions', () => {
  it('une page qui publie depuis un effet dépendant de « publier » ne republie pas sans fin', () => {
    let publications = 0;
    function Page() {
      const publier = usePublierActions();
      const signaler = useSignalerAtelier();
      useEffect(() => {
        // Garde-fou du test : sans lui, une boucle ne finirait pas.
        if (++publications > 20) return;
        publier({ nomEtude: 'Kindia', calculer: () => {} });
        signaler(true);
        return () => publier({});
      }, [publier, signaler]);
      return null;
    }
    function Fil() {
      return <span data-testid="nom">{useActions().nomEtude ?? ''}</span>;
    }
    render(
      <ActionsProvider>
        <Page />
        <Fil />
      </ActionsProvider>,
    );
    expect(screen.getByTestId('nom')).toHaveTextContent('Kindia');
    // Une fois, plus la seconde exécution des effets en mode strict s'il est actif.
    expect(publications).toBeLessThanOrEqual(2);
  });
});
