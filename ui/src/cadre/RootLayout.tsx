import { Outlet } from '@tanstack/react-router';

export function RootLayout() {
  return (
    <div className="racine">
      <main className="principal">
        <Outlet />
      </main>
    </div>
  );
}
