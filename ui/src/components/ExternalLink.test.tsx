import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ExternalLink, isWebAddress } from './ExternalLink';

describe('external links', () => {
  it.each([
    ['https://cdn.example/game.zip', true],
    ['http://127.0.0.1:8790/files/part0', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['not a url', false],
  ])('%s is a web address: %s', (address, expected) => {
    expect(isWebAddress(address)).toBe(expected);
  });

  it('opens web pages in a new window without opener or referrer and renders nothing else', () => {
    const { rerender } = render(<ExternalLink href="https://cdn.example/game.zip">Download</ExternalLink>);
    const link = screen.getByRole('link', { name: 'Download' });
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    rerender(<ExternalLink href="javascript:alert(1)">Download</ExternalLink>);
    expect(screen.queryByRole('link')).not.toBeInTheDocument();
  });
});
