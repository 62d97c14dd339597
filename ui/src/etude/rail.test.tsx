import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ActionsProvider, usePublierActions, type ActionsEcran } from '../services/actions';
import { PiedActions, RailEtude, useRemonterEnTete, type EtapeRail } from './rail';

function Publier({ actions }: { actions: ActionsEcran }) {
  const publier = usePublierActions();
  useEffect(() => publier(actions), [publier, actions]);
  return null;
}

const rien = () => {};

describe('pied du rail', () => {
  it.each<[string, ActionsEcran, { libelle: string; actif: boolean; bulle: string | null }[]]>([
    ['aucune action : aucun pied', {}, []],
    ['le rapport seul devient le grand bouton', { exporterRapport: rien }, [{ libelle: 'Rapport', actif: true, bulle: null }]],
    [
      'calculer en grand, le rapport en petit dessous',
      { calculer: rien, exporterRapport: rien },
      [
        { libelle: 'Calculer', actif: true, bulle: 'Calculer (F9)' },
        { libelle: 'Rapport', actif: true, bulle: null },
      ],
    ],
    [
      'pendant un calcul, les deux sont inactifs',
      { calculer: rien, exporterRapport: rien, enCours: true },
      [
        { libelle: 'Calcul en cours…', actif: false, bulle: 'Calculer (F9)' },
        { libelle: 'Rapport', actif: false, bulle: null },
      ],
    ],
  ])('%s', (_, actions, attendu) => {
    const { container } = render(
      <ActionsProvider>
        <Publier actions={actions} />
        <PiedActions />
      </ActionsProvider>,
    );
    const boutons = [...container.querySelectorAll('button')].map((b) => ({
      libelle: b.textContent,
      actif: !b.disabled,
      bulle: b.getAttribute('title'),
    }));
    expect(boutons).toEqual(attendu);
    if (attendu.length === 0) expect(container).toBeEmptyDOMElement();
  });

  it('un bouton du pied appelle l’action publiée', async () => {
    const calculer = vi.fn();
    render(
      <ActionsProvider>
        <Publier actions={{ calculer }} />
        <PiedActions />
      </ActionsProvider>,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Calculer' }));
    expect(calculer).toHaveBeenCalledOnce();
  });
});

describe('rail d’étude', () => {
  const saisie: EtapeRail[] = [
    { cle: 'site', libelle: 'Site' },
    { cle: 'charge', libelle: 'Charge', complement: <span>•</span> },
  ];

  it('sans vue de résultats, pas de titres de groupe ; avec une, les deux titres paraissent', () => {
    const { container, rerender } = render(
      <RailEtude libelleModule="Mini-réseau" module="minireseau" titre="Étude" etapes={saisie} active="site" onNaviguer={rien} />,
    );
    expect(container.querySelectorAll('[data-groupe]')).toHaveLength(0);
    rerender(
      <RailEtude
        libelleModule="Mini-réseau"
        module="minireseau"
        titre="Étude"
        etapes={[...saisie, { cle: 'synthese', libelle: 'Synthèse', groupe: 'resultats' }]}
        active="synthese"
        onNaviguer={rien}
      />,
    );
    expect([...container.querySelectorAll('[data-groupe]')].map((e) => e.textContent)).toEqual(['Saisie', 'Résultats']);
  });

  it('l’étape active est marquée courante ; presser une étape rend sa clé', async () => {
    const naviguer = vi.fn();
    render(<RailEtude libelleModule="Mini-réseau" module="minireseau" titre="Étude" etapes={saisie} active="charge" onNaviguer={naviguer} />);
    expect(screen.getByRole('button', { name: 'Charge •' })).toHaveAttribute('aria-current', 'step');
    expect(screen.getByRole('button', { name: 'Site' })).not.toHaveAttribute('aria-current');
    await userEvent.click(screen.getByRole('button', { name: 'Site' }));
    expect(naviguer).toHaveBeenCalledExactlyOnceWith('site');
  });
});

it('la zone principale remonte en haut à chaque changement d’étape, pas à chaque rendu', async () => {
  function Ecran() {
    const [etape, definir] = useState('site');
    const [, rafraichir] = useState(0);
    useRemonterEnTete(etape);
    return (
      <main>
        <button onClick={() => definir('charge')}>étape</button>
        <button onClick={() => rafraichir((n) => n + 1)}>rendu</button>
      </main>
    );
  }
  render(<Ecran />);
  const principale = screen.getByRole('main');
  principale.scrollTop = 300;
  await userEvent.click(screen.getByText('rendu'));
  expect(principale.scrollTop).toBe(300);
  await userEvent.click(screen.getByText('étape'));
  expect(principale.scrollTop).toBe(0);
});
