import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { ErreurCommande } from '../pont/pont';
import { describe, expect, it, vi } from 'vitest';
import {
  BadgeMode,
  CelluleNombre,
  ChampDecimal,
  ChampNombre,
  ChampNombreNullable,
  ChampNombreOptionnel,
  GroupeCellules,
  SectionSaisie,
  VerdictRefus,
} from './formulaire';

// Un écran minimal : la valeur tenue par l'appelant, chaque validation notée.
function Formulaire({ depart, decimales, journal }: { depart: number; decimales: number; journal: (v: number) => void }) {
  const [valeur, definir] = useState(depart);
  return (
    <>
      <ChampNombre
        libelle="Facteur"
        decimales={decimales}
        valeur={valeur}
        onCommit={(v) => {
          journal(v);
          definir(v);
        }}
      />
      <input aria-label="suivant" />
      <output aria-label="tenue">{valeur}</output>
    </>
  );
}

// Le cœur refuse hors bornes de deux façons selon le module : une promesse
// rejetée (erreur VALEUR_HORS_BORNES) ou tenue avec `{ refus }`. Dans les deux
// cas, le champ dit la phrase sous lui et remontre la valeur tenue. Toute
// autre erreur du cœur se dit de même : une valeur que le cœur n'a pas gardée
// ne disparaît jamais sans un mot.
describe('refus du cœur sous le champ', () => {
  const bornes = "Ratio de performance : 5 n'est pas possible.";
  const autre = 'Chemin inconnu dans le document : « appareils[3].quantite ».';
  const cas: [string, string, () => Promise<unknown>][] = [
    ['promesse rejetée', bornes, () => Promise.reject(new ErreurCommande({ type: 'ErreurEntree', code: 'VALEUR_HORS_BORNES', message: bornes }))],
    ['promesse tenue avec le refus', bornes, () => Promise.resolve({ refus: bornes })],
    ['autre erreur du cœur', autre, () => Promise.reject(new ErreurCommande({ type: 'ErreurEntree', code: 'ARGUMENTS_INVALIDES', message: autre }))],
  ];
  it.each(cas)('%s : la phrase sous le champ, la valeur tenue remontrée ; une valeur admise l’efface', async (_nom, phrase, refuser) => {
    const envoi = vi.fn(refuser);
    render(<ChampNombre libelle="PR" decimales={2} valeur={0.8} onCommit={envoi} />);
    const champ = screen.getByLabelText('PR');
    await userEvent.clear(champ);
    await userEvent.type(champ, '5');
    await userEvent.tab();
    expect(envoi).toHaveBeenCalledExactlyOnceWith(5);
    expect(await screen.findByText(phrase)).toBeInTheDocument();
    expect(champ).toHaveValue('0,80');
    expect(champ).toHaveAttribute('aria-invalid', 'true');
    expect(document.getElementById(champ.getAttribute('aria-describedby')!)).toHaveTextContent(phrase);
    envoi.mockImplementation(() => Promise.resolve());
    await userEvent.clear(champ);
    await userEvent.type(champ, '0,9');
    await userEvent.tab();
    await vi.waitFor(() => expect(screen.queryByText(phrase)).toBeNull());
  });
  // La valeur tenue retapée, telle que montrée ou écrite autrement : le
  // refus de la saisie d'avant s'efface et rien ne part.
  const refusHorsBornes = () => Promise.reject(new ErreurCommande({ type: 'ErreurEntree', code: 'VALEUR_HORS_BORNES', message: bornes }));
  const corrections: [string, string, string, string][] = [
    ['hors bornes, la valeur montrée retapée', '1,5', bornes, '0,78'],
    ['hors bornes, écrite avec un point', '1,5', bornes, '0.78'],
    ['hors bornes, avec un zéro de plus', '1,5', bornes, '0,780'],
    ['texte illisible', 'abc', '« abc » ne se lit pas comme un nombre : la valeur précédente est gardée.', '0,78'],
    ['champ requis vidé', '', 'Ce champ ne peut pas rester vide : la valeur précédente est gardée.', '0,78'],
  ];
  it.each(corrections)('%s : retaper la valeur tenue efface le refus sans rien envoyer', async (_nom, faux, phrase, correction) => {
    const envoi = vi.fn(refusHorsBornes);
    render(<ChampNombre libelle="PR" decimales={2} valeur={0.78} onCommit={envoi} />);
    const champ = screen.getByLabelText('PR');
    await userEvent.clear(champ);
    if (faux) await userEvent.type(champ, faux);
    await userEvent.tab();
    expect(await screen.findByText(phrase)).toBeInTheDocument();
    const envois = envoi.mock.calls.length;
    await userEvent.clear(champ);
    await userEvent.type(champ, correction);
    await userEvent.tab();
    expect(screen.queryByText(phrase)).toBeNull();
    expect(champ).not.toHaveAttribute('aria-invalid');
    expect(champ).not.toHaveAttribute('aria-describedby');
    expect(champ).toHaveValue('0,78');
    expect(envoi).toHaveBeenCalledTimes(envois);
  });
  it('un refus revenu après que la valeur tenue a été retapée ne s’écrit plus sous le champ', async () => {
    let refuser: (e: unknown) => void = () => {};
    const envoi = vi.fn(() => new Promise((_tenir, rejeter) => (refuser = rejeter)));
    render(<ChampNombre libelle="PR" decimales={2} valeur={0.78} onCommit={envoi} />);
    const champ = screen.getByLabelText('PR');
    await userEvent.clear(champ);
    await userEvent.type(champ, '1,5');
    await userEvent.tab();
    await userEvent.clear(champ);
    await userEvent.type(champ, '0,78');
    await userEvent.tab();
    refuser(new ErreurCommande({ type: 'ErreurEntree', code: 'VALEUR_HORS_BORNES', message: bornes }));
    await vi.waitFor(() => expect(champ).toHaveValue('0,78'));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText(bornes)).toBeNull();
    expect(envoi).toHaveBeenCalledOnce();
  });
  it('Entrée ne valide pas : le texte part en quittant le champ', async () => {
    const envoi = vi.fn();
    render(<ChampNombre libelle="PR" decimales={2} valeur={0.78} onCommit={envoi} />);
    const champ = screen.getByLabelText('PR');
    await userEvent.clear(champ);
    await userEvent.type(champ, '0,8{Enter}');
    expect(envoi).not.toHaveBeenCalled();
    expect(champ).toHaveValue('0,8');
    await userEvent.tab();
    expect(envoi).toHaveBeenCalledExactlyOnceWith(0.8);
  });
  it('un refus tenu par le cœur (fichier d’avant les bornes) se montre sans saisie', () => {
    render(<ChampNombre libelle="PR" decimales={2} valeur={5} refus={bornes} onCommit={vi.fn()} />);
    expect(screen.getByText(bornes)).toBeInTheDocument();
    expect(screen.getByLabelText('PR')).toHaveValue('5,00');
  });
});

describe('lignes de nombre', () => {
  it('passer un champ non touché au clavier ne valide rien : la valeur garde tous ses chiffres', async () => {
    const journal = vi.fn();
    render(<Formulaire depart={0.0015} decimales={3} journal={journal} />);
    const champ = screen.getByLabelText('Facteur');
    expect(champ).toHaveValue('0,002');
    await userEvent.click(champ);
    await userEvent.tab();
    await userEvent.click(champ);
    await userEvent.tab();
    expect(journal).not.toHaveBeenCalled();
    expect(screen.getByLabelText('tenue')).toHaveTextContent('0.0015');
  });

  it('un texte changé est lu en quittant le champ, puis le champ montre la valeur tenue', async () => {
    const journal = vi.fn();
    render(<Formulaire depart={2} decimales={2} journal={journal} />);
    const champ = screen.getByLabelText('Facteur');
    await userEvent.clear(champ);
    await userEvent.type(champ, '1 234,567 kW');
    expect(journal).not.toHaveBeenCalled();
    await userEvent.tab();
    expect(journal).toHaveBeenCalledExactlyOnceWith(1234.567);
    expect(champ).toHaveValue('1\u00a0234,57');
    // Retaper le texte montré tel quel ne change rien.
    await userEvent.click(champ);
    await userEvent.tab();
    expect(journal).toHaveBeenCalledOnce();
  });

  it('un texte effacé : requis garde sa valeur, facultatif devient absent, à remplir devient null, sinon la valeur de l’effacement', async () => {
    const requis = vi.fn();
    const facultatif = vi.fn();
    const nullable = vi.fn();
    const ligneVide = vi.fn();
    const celluleVide = vi.fn();
    render(
      <>
        <ChampNombre libelle="Requis" decimales={1} valeur={4} onCommit={requis} />
        <ChampNombreOptionnel libelle="Facultatif" decimales={1} valeur={4} onCommit={facultatif} />
        <ChampNombreNullable libelle="À remplir" decimales={1} valeur={4} onCommit={nullable} />
        <ChampNombre libelle="Jours" decimales={1} valeur={4} vide={1} onCommit={ligneVide} />
        <CelluleNombre libelle="Quantité" decimales={0} valeur={4} vide={0} onCommit={celluleVide} />
      </>,
    );
    expect(ligneVide).not.toHaveBeenCalled();
    for (const libelle of ['Requis', 'Facultatif', 'À remplir', 'Jours', 'Quantité']) {
      await userEvent.clear(screen.getByLabelText(libelle));
      await userEvent.tab();
    }
    expect(requis).not.toHaveBeenCalled();
    // Rien ne partira : le champ requis remontre la valeur qu'il garde.
    expect(screen.getByLabelText('Requis')).toHaveValue('4,0');
    expect(facultatif).toHaveBeenCalledExactlyOnceWith(undefined);
    expect(nullable).toHaveBeenCalledExactlyOnceWith(null);
    expect(ligneVide).toHaveBeenCalledExactlyOnceWith(1);
    expect(celluleVide).toHaveBeenCalledExactlyOnceWith(0);
  });

  it('un texte sans nombre ne valide rien et la valeur tenue revient', async () => {
    const journal = vi.fn();
    render(<ChampNombreNullable libelle="Autonomie" decimales={1} valeur={3} onCommit={journal} />);
    const champ = screen.getByLabelText('Autonomie');
    await userEvent.clear(champ);
    await userEvent.type(champ, 'beaucoup');
    await userEvent.tab();
    expect(journal).not.toHaveBeenCalled();
    expect(champ).toHaveValue('3,0');
  });

  it('une valeur changée ailleurs se montre, sans écraser une frappe en cours', async () => {
    const { rerender } = render(<ChampNombre libelle="Charge" decimales={1} valeur={1} onCommit={() => {}} />);
    const champ = screen.getByLabelText('Charge');
    rerender(<ChampNombre libelle="Charge" decimales={1} valeur={2} onCommit={() => {}} />);
    expect(champ).toHaveValue('2,0');
    await userEvent.clear(champ);
    await userEvent.type(champ, '7');
    rerender(<ChampNombre libelle="Charge" decimales={1} valeur={3} onCommit={() => {}} />);
    expect(champ).toHaveValue('7');
  });

  it('la bulle d’aide joint l’aide et le détail', async () => {
    render(<ChampNombre libelle="Charge" aide="Puissance appelée." detail="Hors pertes." decimales={1} valeur={1} onCommit={() => {}} />);
    await userEvent.click(screen.getByRole('button', { name: 'En savoir plus' }));
    expect(await screen.findByText('Puissance appelée. Hors pertes.')).toBeInTheDocument();
  });
});

describe('cellule et champ vivant', () => {
  it('une cellule effacée rend null ; non touchée, elle ne rend rien', async () => {
    const journal = vi.fn();
    render(<CelluleNombre libelle="Janvier" decimales={2} valeur={0.123} onCommit={journal} />);
    const cellule = screen.getByRole('textbox', { name: 'Janvier' });
    expect(cellule).toHaveValue('0,12');
    await userEvent.click(cellule);
    await userEvent.tab();
    expect(journal).not.toHaveBeenCalled();
    await userEvent.clear(cellule);
    await userEvent.tab();
    expect(journal).toHaveBeenCalledExactlyOnceWith(null);
  });

  it('le champ vivant rapporte chaque frappe, la valeur vide pour un texte effacé, et remontre la valeur en sortant', async () => {
    function Vivant({ journal }: { journal: (v: number) => void }) {
      const [v, definir] = useState(0.125);
      return (
        <ChampDecimal
          libelle="Pente"
          valeur={v}
          vide={-1}
          onCommit={(n) => {
            journal(n);
            definir(n);
          }}
        />
      );
    }
    const journal = vi.fn();
    render(<Vivant journal={journal} />);
    const champ = screen.getByLabelText('Pente');
    expect(champ).toHaveValue('0,125');
    await userEvent.clear(champ);
    await userEvent.type(champ, '2,5x');
    expect(journal.mock.calls.map(([v]) => v)).toEqual([-1, 2, 2, 2.5, 2.5]);
    expect(champ).toHaveValue('2,5x');
    await userEvent.tab();
    expect(champ).toHaveValue('2,5');
  });
});

// Un tableau d'une ligne de cellules, puis un champ après lui. Le « cœur »
// refuse un nombre négatif en le disant ; `tenus` : les refus qu'il oppose aux
// valeurs d'un fichier d'avant les bornes.
function Tableau({ mois, tenus = {} }: { mois: string[]; tenus?: Record<string, string> }) {
  const [valeurs, definir] = useState<Record<string, number | null>>({});
  return (
    <>
      <GroupeCellules>
        <table>
          <tbody>
            <tr>
              {mois.map((m) => (
                <td key={m}>
                  <CelluleNombre
                    requise
                    libelle={m}
                    decimales={2}
                    valeur={valeurs[m] ?? 1}
                    refus={tenus[m]}
                    onCommit={(v) => (v !== null && v < 0 ? { refus: `${m} : ${v} n'est pas possible.` } : definir((x) => ({ ...x, [m]: v })))}
                  />
                </td>
              ))}
            </tr>
          </tbody>
        </table>
      </GroupeCellules>
      <input aria-label="après" />
    </>
  );
}

describe('cellules d’un tableau', () => {
  /** Les phrases de refus à l'écran, dans l'ordre du document. */
  const refusMontres = () => [...document.querySelectorAll('[data-refus]')].map((e) => e.textContent);
  /** L'élément qui décrit le champ (aria-describedby), ou null. */
  const description = (champ: HTMLElement) => document.getElementById(champ.getAttribute('aria-describedby') ?? '');

  it('un refus s’écrit sous le tableau, lié à sa cellule, sans rien changer dans les cellules ni à l’ordre de tabulation', async () => {
    const { container, rerender } = render(<Tableau mois={['Janvier', 'Février', 'Mars']} />);
    const table = container.querySelector('table')!;
    const [janvier, fevrier, mars] = ['Janvier', 'Février', 'Mars'].map((m) => screen.getByRole('textbox', { name: m }));
    await userEvent.clear(mars);
    await userEvent.type(mars, '-1');
    await userEvent.tab();
    const phraseMars = "Mars : -1 n'est pas possible.";
    await screen.findByText(phraseMars);
    expect(screen.getByRole('textbox', { name: 'après' })).toHaveFocus();
    expect(mars).toHaveValue('1,00');
    expect(mars).toHaveAttribute('aria-invalid', 'true');
    // La phrase vit après le tableau, hors de toute cellule, et décrit son champ.
    const refus = description(mars)!;
    expect(refus).toHaveTextContent(phraseMars);
    expect(table.contains(refus)).toBe(false);
    expect(table.compareDocumentPosition(refus) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    // Chaque cellule ne tient que son champ, le même élément qu'avant le refus.
    expect([...table.querySelectorAll('td')].map((td) => [...td.children])).toEqual([[janvier], [fevrier], [mars]]);

    // Un second refus, arrivé après, se lit avant : l'ordre est celui des cellules.
    await userEvent.clear(janvier);
    await userEvent.type(janvier, 'abc');
    await userEvent.tab();
    expect(fevrier).toHaveFocus();
    const phraseJanvier = '« abc » ne se lit pas comme un nombre : la valeur précédente est gardée.';
    await screen.findByText(phraseJanvier);
    expect(refusMontres()).toEqual([phraseJanvier, phraseMars]);
    expect(description(janvier)).toHaveTextContent(phraseJanvier);

    // Retaper la valeur tenue efface ce refus seul ; une cellule retirée emporte le sien.
    await userEvent.clear(mars);
    await userEvent.type(mars, '1,00');
    await userEvent.tab();
    expect(refusMontres()).toEqual([phraseJanvier]);
    expect(mars).not.toHaveAttribute('aria-describedby');
    rerender(<Tableau mois={['Février', 'Mars']} />);
    expect(refusMontres()).toEqual([]);
    expect(container.querySelector('[data-refus-cellules]')).toBeNull();
  });

  it('le refus qu’une valeur tenue reçoit du cœur se montre sous le tableau dès l’ouverture', () => {
    const phrase = "Facteur du mois : -2 n'est pas possible.";
    const { container } = render(<Tableau mois={['Janvier', 'Février']} tenus={{ Février: phrase }} />);
    const fevrier = screen.getByRole('textbox', { name: 'Février' });
    expect(fevrier).toHaveAttribute('aria-invalid', 'true');
    expect(description(fevrier)).toHaveTextContent(phrase);
    expect(container.querySelector('table')!.contains(description(fevrier))).toBe(false);
    expect(refusMontres()).toEqual([phrase]);
  });
});

describe('refus, badge et section', () => {
  it('sans refus, rien n’est dessiné ; avec un refus, sa faute se lit', () => {
    const { container } = render(<VerdictRefus verdict={null} />);
    expect(container).toBeEmptyDOMElement();
    render(<VerdictRefus verdict={{ faute: 'La valeur doit être positive.' }} />);
    expect(screen.getByText('La valeur doit être positive.')).toBeInTheDocument();
  });

  it('le badge dit « Calé » pour le mode calé et « Brut » pour tout autre', () => {
    render(
      <>
        <BadgeMode mode="cale" />
        <BadgeMode mode="brut" />
        <BadgeMode mode="autre" />
      </>,
    );
    expect(screen.getAllByText(/^(Calé|Brut)$/).map((e) => e.textContent)).toEqual(['Calé', 'Brut', 'Brut']);
  });

  it('la section sans aide ni détail n’a pas de bulle', () => {
    render(
      <SectionSaisie titre="Charge">
        <p>contenu</p>
      </SectionSaisie>,
    );
    expect(screen.getByRole('heading', { name: 'Charge' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'En savoir plus' })).toBeNull();
  });
});
